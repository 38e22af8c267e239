// CFVAnalog: the page "模拟量通道判据". For every analog channel of the station it shows the
// eight analog start criteria of the channel's AC entry (value, unit, on/off), validates them
// against minimums derived from the channel's rated value, writes them back and prints them.
#pragma once

#include "pages/DZForm.h"

class CFVAnalog : public CDZForm {
    Q_OBJECT
public:
    explicit CFVAnalog(QWidget* parent = nullptr);
    ~CFVAnalog() override;

    // One row per analog channel (grey for channels not in use), crossed on/off cells for
    // criteria the channel does not offer.
    void BuildTable() override;
    // Values and on/off images of the offered criteria of every channel with analog criteria.
    void FillValues() override;
    // DefaultAC of the working copy, then fill values.
    void Defaults() override;
    // Reads every offered criterion back; stops at the first switched-on value below its
    // minimum with a message (entries before it stay written).
    BOOL Save() override;
    std::vector<CriterionCell> CriterionCells() override;
    // One print row per channel with analog criteria; returns the number of rows.
    int BuildPrintRows() override;
    // A value cell: the minimum its check applies when switched on and the file's value, with
    // units; a crossed criterion: the recorder does not offer it; a header: the full name.
    std::string CellToolTip(int row, int column) const override;
    std::string ValueText(int row, int column, float value) const override;

    // Grid columns of criterion position c (0..7, the table's order); unit column -1 if none.
    static int ValueColumn(int c);
    static int UnitColumn(int c);
    static int SwitchColumn(int c);
    // Bit of criterion position c in MSKA, MSKB and the index into fVal.
    static int CriterionBit(int c);
    // Minimum of the step-change criterion's factor f by the AC entry's measurement code.
    static double StepChangeFactor(int code);

private:
    int m_rowCount = 0;   // analog channel count + 1, kept by BuildTable
};
