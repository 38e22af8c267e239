// CStdDZDlg ("标准定值"): applies standard start values to the channels of chosen voltage and
// current objects in one go.
#pragma once

#include <QDialog>
#include <memory>

class CQB3FDZFile;

class CStdDZDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStdDZDlg(QWidget* parent = nullptr);
    ~CStdDZDlg() override;
    void SetSettingsFile(CQB3FDZFile* file);   // before exec()

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};
