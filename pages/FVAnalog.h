// CFVAnalog: the page "模拟量通道判据", the eight analog start criteria of every analog channel.
#pragma once

#include "pages/DZForm.h"

class CFVAnalog : public CDZForm {
    Q_OBJECT
public:
    explicit CFVAnalog(QWidget* parent = nullptr);
    ~CFVAnalog() override;

    void BuildTable() override;
    void FillValues() override;
    void Defaults() override;
    BOOL Save() override;
    int BuildPrintRows() override;
};
