// CFVTrmId: the page "主变纵向差动". For each of the two longitudinal differential elements of
// the settings record it edits the related transformer, the start setting in amperes and the
// on/off switch; a second table, shown with Alt+3, lists the current-transformer branches of
// the selected group's transformer with their channels, polarity and coefficients.
#pragma once

#include <string>
#include <vector>

#include "pages/DZForm.h"

class CFVTrmId : public CDZFormEx {
    Q_OBJECT
public:
    explicit CFVTrmId(QWidget* parent = nullptr);
    ~CFVTrmId() override;

    // Settings table first, then the branch table (which shows the adopted elements).
    void OnUpdate() override;
    // Collects the eligible transformers, adopts their defaults into slots that name no
    // configured unit, and sets up the settings table.
    void BuildTable() override;
    // Shows both groups; a group whose transformer is not eligible is blanked.
    void FillValues() override;
    // DefaultTrm_Id of the working copy, then fill values.
    void Defaults() override;
    // Check, then start settings and switches back into Trm_Id.
    BOOL Save() override;
    std::vector<CriterionCell> CriterionCells() override;
    // Validates the enabled groups' start settings; the reason goes into message.
    BOOL Check(std::string& message) override;
    // A start setting: the minimum its check applies when switched on and the file's value;
    // the headers of the transformer and the setting: what they are.
    std::string CellToolTip(int row, int column) const override;
    std::string ValueText(int row, int column, float value) const override;
    void BuildSecondTable() override;
    // The branches of the group of the settings table's focus row.
    void FillSecondTable() override;
    // Settings table on top (88 pixels) and the branch table below, or the settings table
    // alone while the branch table is hidden.
    void Layout() override;
    // Alt+3: shows or hides the branch table.
    void OnSecondTableCommand() override;

    bool IsBranchTableShown() const { return m_showBranch; }
    // Group (0 or 1) whose branches the branch table shows.
    int SelectedGroup() const { return m_group; }
    const std::vector<DWORD>& EligibleIds() const { return m_ids; }
    const std::vector<std::string>& EligibleNames() const { return m_names; }

private slots:
    void OnEditEnded(int row, int column);
    void OnFocusCellChanged(int row, int column);

private:
    void ConnectGrids();
    // Group shown for a focus row of the settings table.
    int GroupOfRow(int row) const;
    // Whether a group's row is shown: one per eligible transformer, and every group that
    // holds one of them.
    bool GroupShown(int group) const;
    // Position of an ID in the eligible list, -1 when absent.
    int IndexOf(DWORD id) const;
    // Writes the start settings and switches of the filled groups (no check).
    void WriteBack();
    void ChangeTransformer(int row);

    std::vector<std::string> m_names;   // eligible transformers, configuration order
    std::vector<DWORD> m_ids;
    int m_rowCount = 3;
    bool m_showBranch = false;
    int m_group = 0;
    bool m_connected = false;
};
