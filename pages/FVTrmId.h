// CFVTrmId: the page "主变纵向差动", the two transformer longitudinal differential elements.
#pragma once

#include "pages/DZForm.h"

class CFVTrmId : public CDZFormEx {
    Q_OBJECT
public:
    explicit CFVTrmId(QWidget* parent = nullptr);
    ~CFVTrmId() override;

    void BuildTable() override;
    void FillValues() override;
    void Defaults() override;
    BOOL Save() override;
    BOOL Check(std::string& message) override;
    void BuildSecondTable() override;
    void FillSecondTable() override;
    void Layout() override;
    void OnSecondTableCommand() override;
};
