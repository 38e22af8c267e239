// CFVCtrl: the tab "控制参数", the continuous-recording sampling frequency of the record.
// Always the first page; its second table stays hidden.
#pragma once

#include "pages/DZForm.h"

class CFVCtrl : public CDZFormEx {
    Q_OBJECT
public:
    explicit CFVCtrl(QWidget* parent = nullptr);
    ~CFVCtrl() override;

    void BuildTable() override;
    void FillValues() override;
    void Defaults() override;
    // Always succeeds; the earlier edition normalises the frequency to a multiple of 1000
    // and refuses one outside 1000 to 10000 (modifiable windows only).
    BOOL Save() override;
    std::vector<CriterionCell> CriterionCells() override;
    void Layout() override;
    int BuildPrintRows() override;
};
