// CHistoryDlg: the versions of the open settings file that its history recorded (time, user,
// origin, changed criteria), the differences of the selected one against the one before, and
// loading a version's values into the window.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include <qb3fdz/history.h>

#include "history/stores.h"

class CDZDoc;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

class CHistoryDlg : public QDialog {
    Q_OBJECT
public:
    CHistoryDlg(CDZDoc* doc, QWidget* parent = nullptr);
    ~CHistoryDlg() override;

    // The versions shown, oldest first; empty when the file has no history.
    const std::vector<qb3fdz::history::Version>& Versions() const { return m_versions; }
    void SelectVersion(long long number);
    // "载入此版本": the selected version's values into the window; closes the dialog.
    void LoadSelected();

private:
    void ShowDifferences();
    const qb3fdz::history::Version* Selected() const;

    CDZDoc* m_doc;
    std::unique_ptr<qb3fdz::history::Versions> m_history;
    std::vector<qb3fdz::history::Version> m_versions;
    QLabel* m_where = nullptr;
    QTableWidget* m_list = nullptr;
    QPlainTextEdit* m_changes = nullptr;
    QPushButton* m_load = nullptr;
};
