/*
 * Shows the thresholds of the analog channels as a table, one row per channel and eight criteria
 * across, and writes edits back to the AC entries of the settings record. BuildTable lays out the
 * rows and crosses the criteria a channel does not offer, FillValues puts numbers and switches
 * into the others, and Save reads the cells back. In an entry MSKA tells which criteria exist,
 * MSKB which are on, and fVal holds the thresholds, all by the same bit number. The build comes
 * first, because it sets m_rowCount, which limits the rows that fill and save touch. Row r stands
 * for entry r - 1.
 */
#include "grid/GridModel.h"
#include "pages/FVAnalog.h"

#include <algorithm>
#include <cmath>

#include <qb3fdz/criteria.h>
#include <qb3fdz/text.h>

#include "filemodel/window_rules.h"
#include "pages/InputKinds.h"
#include "ui/MessageBox.h"

using namespace qb3fdz::grid;

namespace {

constexpr UINT kLeft = FMT_DEFAULT;
constexpr UINT kRight = FMT_RIGHT | FMT_VCENTER | FMT_SINGLELINE | FMT_END_ELLIPSIS;
constexpr UINT kCentre = FMT_CENTER | FMT_VCENTER | FMT_SINGLELINE | FMT_END_ELLIPSIS;

// The name column, four criteria of three columns (value, unit, switch) and four of two (value,
// switch): 1 + 12 + 8 = 21.
constexpr int kColumns = 21;
constexpr int kCriteria = 8;
// Bits 0 to 3 and 8 to 11, the same eight that kCriterion lists. Fill, save and print skip an
// entry that has none of them in MSKA, so a criterion added to the table needs its bit here too.
constexpr WORD kAnalogBits = 0x0F0F;   // the criteria this page shows
constexpr int kMaxEntries = 96;        // AC entries of the record

// The criteria in table order: bit (and fVal index), first column, whether a unit column
// follows the value column, width of the value column.
struct Criterion {
    int bit;
    int column;
    bool hasUnit;
    int width;
};
// The position in this table is not the bit: position 3 is bit 8 and position 4 is bit 3. Units,
// number formats and full names are chosen by position elsewhere, so a reordering has to change
// those places as well. Each first column must leave room for the columns of the criterion before
// it.
constexpr Criterion kCriterion[kCriteria] = {
    {0, 1, true, 68},  {1, 4, true, 68},   {2, 7, true, 68},    {8, 10, false, 108},
    {3, 12, false, 108}, {9, 14, false, 108}, {10, 16, true, 108}, {11, 19, false, 118},
};

// The lookup result is dereferenced unchecked, so each bit in kCriterion must be one that
// AcCriterion knows.
const qb3fdz::CriterionInfo& Info(int c) { return *qb3fdz::AcCriterion(kCriterion[c].bit); }

const std::string& HeaderText(int c) { return Info(c).headerText; }

// The criterion's name in the page's messages.
const std::string& CriterionName(int c) { return Info(c).pageText; }

// The criterion's full name, in a header's tool tip.
const std::string& FullName(int c) {
    // The cases are positions in kCriterion, not record bits.
    switch (c) {
    case 0: return GBK("通道突变量");
    case 1: return GBK("通道有效值高越限");
    case 2: return GBK("通道有效值低越限");
    case 3: return GBK("２次谐波越限（谐波含量，%）");
    case 4: return GBK("３次谐波越限（谐波含量，%）");
    case 5: return GBK("５次谐波越限（谐波含量，%）");
    case 6: return GBK("非周期分量初始值");
    default: return GBK("非周期分量时间常数（S）");
    }
}

// Unit text of a channel's thresholds, from the low nibble of Dim.
std::string UnitText(BYTE dim) { return qb3fdz::UnitSuffix(qb3fdz::UnitSymbol(qb3fdz::UnitKind::VoltOrAmpere, dim)); }

// A channel's thresholds with three decimals, five below one rated unit.
const char* ValueFormat(double rated) { return rated >= 1 ? "%.3f" : "%.5f"; }

// Channels shown: those the configuration declares, within the record's AC entries.
int ChannelCount(CSCFFile* cfg) {
    // The limit keeps the index into the AC array in range: with 128 declared channels only the
    // first 96 get a row. Without a configuration there are none.
    return cfg ? std::min<int>(cfg->GetCount(3), kMaxEntries) : 0;
}

}  // namespace

CFVAnalog::CFVAnalog(QWidget* parent) : CDZForm(601, parent) {
    SetPageTitle(GBK("模拟量通道定值表"));
    // The printout has nine columns, the name and one per criterion, since unit and switch state
    // go into the criterion's cell. BuildPrintRows has to push its cells in this same order.
    std::vector<std::string> columns{GBK("通道编号和名称")};
    for (int c = 0; c < kCriteria; ++c) columns.push_back(Info(c).pageText);
    SetPrintColumns(columns);
}

CFVAnalog::~CFVAnalog() = default;

int CFVAnalog::ValueColumn(int c) { return kCriterion[c].column; }
int CFVAnalog::UnitColumn(int c) { return kCriterion[c].hasUnit ? kCriterion[c].column + 1 : -1; }
// The switch follows the unit column if there is one, else the value column. Position 0 has value
// 1, unit 2 and switch 3; position 3 has value 10, no unit (-1) and switch 11.
int CFVAnalog::SwitchColumn(int c) { return kCriterion[c].column + (kCriterion[c].hasUnit ? 2 : 1); }
int CFVAnalog::CriterionBit(int c) { return kCriterion[c].bit; }

double CFVAnalog::StepChangeFactor(int code) { return qb3fdz::StepChangeFactor(code); }

void CFVAnalog::BuildTable() {
    CGridCtrl* grid = Grid();
    if (!grid || !m_pFile) return;
    qb3fdz::grid::GridBatch batch(grid->Model());   // one dataChanged per filled row or block
    CSCFFile* cfg = m_pFile->SCFFile();
    QB3_FDZ* fdz = m_pFile->FDZFile();
    const int channels = ChannelCount(cfg);
    // One header row plus the channels. Without a configuration this is 1, so the channel loop
    // below does not run and cfg is not used.
    m_rowCount = channels + 1;

    // A rebuild starts from empty cells, so that the next fill records the loaded values
    // as the initial texts again.
    grid->SetRowCount(0);
    grid->SetColumnCount(0);
    grid->SetRowCount(m_rowCount);
    grid->SetFixedRowCount(1);
    grid->SetColumnCount(kColumns);
    grid->SetFixedColumnCount(1);

    grid->SetColumnWidth(0, 200);
    grid->Model()->SetText(0, 0, GBK("通道名称和编号"));
    grid->Model()->SetFormat(0, 0, kCentre);
    for (int c = 0; c < kCriteria; ++c) {
        const int v = ValueColumn(c), u = UnitColumn(c), s = SwitchColumn(c);
        grid->SetColumnWidth(v, kCriterion[c].width);
        grid->Model()->SetText(0, v, HeaderText(c));
        grid->Model()->SetFormat(0, v, kCentre);
        if (u >= 0) {
            grid->SetColumnWidth(u, 40);
            grid->Model()->SetText(0, u, GBK("量纲"));
            grid->Model()->SetFormat(0, u, kCentre);
        }
        grid->SetColumnWidth(s, 32);
        grid->Model()->SetFormat(0, s, kCentre);
        // The flag image in the fixed row is what makes this a toggle column for SetAll and for a
        // right click on the header.
        grid->Model()->SetImage(0, s, IMG_FLAG);
    }

    for (int r = 1; r < m_rowCount; ++r) {
        const CHNL_STRUCT* ch = cfg->GetAChnl(r - 1);
        grid->Model()->SetFormat(r, 0, kLeft);
        // An unused channel keeps its row, so that row numbers and record entries stay in step,
        // but its cells are greyed.
        if (!ch || ch->bUsed == 0) {
            grid->Model()->SetText(r, 0, qb3fdz::Format(GBK("%2d: 〈空通道〉").c_str(), r));
            for (int col = 1; col < kColumns; ++col) grid->Model()->SetBackground(r, col, COLOUR_GREY_CELL);
            continue;
        }
        grid->Model()->SetText(r, 0, qb3fdz::Format("%2d: %s", r, qb3fdz::FieldText(ch->szName).c_str()));
        // Without a settings record the mask stays 0, and each criterion of the channel is shown
        // as unavailable.
        const FDZ_AC_STRUCT* entry = fdz ? &fdz->AC[r - 1] : nullptr;
        const WORD mska = entry ? entry->MSKA : 0;
        const std::string unit = entry ? UnitText(entry->Dim) : std::string();
        for (int c = 0; c < kCriteria; ++c) {
            const int v = ValueColumn(c), u = UnitColumn(c), s = SwitchColumn(c);
            // For an available criterion only the unit cell is finished here; its value and switch
            // cells are left to FillValues.
            if (mska & (1u << kCriterion[c].bit)) {
                if (u >= 0) {
                    grid->Model()->SetText(r, u, unit);
                    grid->Model()->SetFormat(r, u, kCentre);
                    grid->Model()->SetBackground(r, u, COLOUR_GREY_CELL);
                }
            } else {
                grid->Model()->SetBackground(r, v, COLOUR_GREY_CELL);
                if (u >= 0) grid->Model()->SetBackground(r, u, COLOUR_GREY_CELL);
                grid->Model()->SetImage(r, s, IMG_UNAVAILABLE);
                grid->Model()->SetFormat(r, s, kCentre);
                grid->Model()->SetBackground(r, s, COLOUR_GREY_CELL);
            }
        }
    }
}

void CFVAnalog::FillValues() {
    CGridCtrl* grid = Grid();
    QB3_FDZ* fdz = m_pFile ? m_pFile->FDZFile() : nullptr;
    if (!grid || !fdz) return;
    qb3fdz::grid::GridBatch batch(grid->Model());   // one dataChanged per filled row or block
    CSCFFile* cfg = m_pFile->SCFFile();
    // Bounded by the rows that the last build made, so a fill does not write past the table if the
    // configuration has more channels.
    const int channels = std::min(ChannelCount(cfg), m_rowCount - 1);
    for (int i = 0; i < channels; ++i) {
        const FDZ_AC_STRUCT& entry = fdz->AC[i];
        if (!(entry.MSKA & kAnalogBits)) continue;
        const CHNL_STRUCT* ch = cfg->GetAChnl(i);
        const double rated = ch ? ch->dRated : 0.0;
        // The rated value sets the decimals for the whole row: with a rating of 100 a threshold of
        // 0.5 shows as 0.500, with a rating of 0.5 it shows as 0.50000. A missing channel counts
        // as 0 and gets five.
        const char* format = ValueFormat(rated);
        const int r = i + 1;
        for (int c = 0; c < kCriteria; ++c) {
            const int bit = kCriterion[c].bit;
            if (!(entry.MSKA & (1u << bit))) continue;
            // The stored float goes along with its rounded text, so that an untouched cell saves
            // without loss: 1.23456 shows as 1.235 but is written back as 1.23456.
            FillValueCell(grid, r, ValueColumn(c), qb3fdz::Format(format, entry.fVal[bit]), kRight,
                          qb3fdz::pages::InputEdit(), entry.fVal[bit]);
            MarkNonFinite(grid, r, ValueColumn(c), entry.fVal[bit], COLOUR_DEFAULT);
            const int s = SwitchColumn(c);
            // The switch shows the MSKB bit; MSKA has already been tested above, so a crossed cell
            // is not overwritten.
            FillSwitchCell(grid, r, s, (entry.MSKB & (1u << bit)) != 0, kCentre, qb3fdz::pages::InputToggle());
        }
    }
    grid->Redraw();
}

// Answers only for value columns of channel rows; the header, name, unit and switch cells give an
// empty text. The format has to match the one in FillValues, or a typed number would look
// different from a filled one.
std::string CFVAnalog::ValueText(int row, int column, float value) const {
    CSCFFile* cfg = m_pFile ? m_pFile->SCFFile() : nullptr;
    const int i = row - 1;
    if (!cfg || i < 0 || i >= std::min(ChannelCount(cfg), m_rowCount - 1)) return {};
    int c = 0;
    while (c < kCriteria && column != ValueColumn(c)) ++c;
    if (c == kCriteria) return {};
    const CHNL_STRUCT* ch = cfg->GetAChnl(i);
    return qb3fdz::Format(ValueFormat(ch ? ch->dRated : 0.0), value);
}

// The defaults go into the record first and the cells are then filled from it. The table is not
// rebuilt, so the initial texts stay those of the first fill and changed values can be marked as
// modified.
void CFVAnalog::Defaults() {
    if (!m_pFile) return;
    m_pFile->DefaultAC();
    FillValues();
}

// Works through the rows in order and returns FALSE at the first refused cell, after telling the
// user. Cells handled before it are already in the record by then. With no grid or no record there
// is nothing to write, which counts as success.
BOOL CFVAnalog::Save() {
    // A view-only document reports success without writing, so that SavePagesForPrint still lets
    // it print.
    if (m_pDoc && m_pDoc->IsViewOnly()) return TRUE;
    CGridCtrl* grid = Grid();
    QB3_FDZ* fdz = m_pFile ? m_pFile->FDZFile() : nullptr;
    if (!grid || !fdz) return TRUE;
    CSCFFile* cfg = m_pFile->SCFFile();
    const int channels = std::min(ChannelCount(cfg), m_rowCount - 1);
    for (int i = 0; i < channels; ++i) {
        FDZ_AC_STRUCT& entry = fdz->AC[i];
        if (!(entry.MSKA & kAnalogBits)) continue;
        const CHNL_STRUCT* ch = cfg->GetAChnl(i);
        const double rated = ch ? ch->dRated : 0.0;
        const int r = i + 1;
        for (int c = 0; c < kCriteria; ++c) {
            const int bit = kCriterion[c].bit;
            const WORD mask = static_cast<WORD>(1u << bit);
            if (!(entry.MSKA & mask)) continue;
            const int v = ValueColumn(c);
            const std::string text = grid->GetItemText(r, v);
            // This compares the cell with the value still in the record, so it has to come before
            // fVal is overwritten below.
            if (StillNonFinite(grid, r, v, entry.fVal[bit])) {
                ReportBadEntry(r, v, text);
                return FALSE;
            }
            // A text that is not wholly a number is refused whether the criterion is on or off:
            // it stands for no value, and 0 or its leading digits are not what was typed.
            const std::optional<double> number = CellNumber(grid, r, v);
            if (!number) {
                ReportBadEntry(r, v, NotANumberText(text));
                return FALSE;
            }
            const double value = *number;
            // A number beyond the range of the stored float would reach the recorder as an
            // infinite threshold: refuse it before anything of it is written.
            if (!std::isfinite(static_cast<float>(value))) {
                // For example, 1e39 is finite as a double but becomes infinite as a float, whose
                // largest value is about 3.4e38.
                const std::string name = ch ? qb3fdz::FieldText(ch->szName) : std::string();
                ReportBadEntry(r, v, qb3fdz::Format(GBK("%s 的 %s 定值 %s 超出定值记录能保存的范围。").c_str(),
                                                    name.c_str(), CriterionName(c).c_str(), text.c_str()));
                return FALSE;
            }
            // The threshold is stored for a switched-off criterion too, so its number is kept for
            // when it is switched on. AnalogMinimum below is given the entry with this new value
            // in it.
            entry.fVal[bit] = static_cast<float>(value);
            if (grid->GetItemImage(r, SwitchColumn(c)) == IMG_ON) {
                // The minimum binds only criteria that are on; a switched-off one may hold a
                // smaller number.
                const double minimum = qb3fdz::AnalogMinimum(bit, entry, rated);
                if (qb3fdz::BelowMinimum(value, minimum)) {
                    const std::string name = ch ? qb3fdz::FieldText(ch->szName) : std::string();
                    qb3fdz::ui::MessageBox(
                        qb3fdz::Format(qb3fdz::AnalogMinimumMessage(bit).c_str(), name.c_str(), value, minimum), "",
                        qb3fdz::ui::MB_ICONINFORMATION);
                    return FALSE;
                }
                entry.MSKB |= mask;
            } else {
                // Only this criterion's bit changes and the rest of MSKB is kept: for bit 8 the
                // mask is 0x0100 and its complement, cut to a WORD, is 0xFEFF.
                entry.MSKB &= static_cast<WORD>(~mask);
            }
        }
    }
    return TRUE;
}

// Finds the criterion that owns the column, then narrows down from header to channel to cell. The
// name column belongs to no criterion and gets no tip.
std::string CFVAnalog::CellToolTip(int row, int column) const {
    CSCFFile* cfg = m_pFile ? m_pFile->SCFFile() : nullptr;
    const QB3_FDZ* fdz = m_pFile ? m_pFile->FDZFile() : nullptr;
    int c = 0;
    while (c < kCriteria && column != ValueColumn(c) && column != UnitColumn(c) && column != SwitchColumn(c)) ++c;
    if (c == kCriteria || !cfg || !fdz) return {};
    // The header has to be answered before the entry index is formed, which would be -1 for row 0.
    if (row == 0) return FullName(c);
    const int i = row - 1;
    const CHNL_STRUCT* ch = i < std::min(ChannelCount(cfg), m_rowCount - 1) ? cfg->GetAChnl(i) : nullptr;
    if (!ch || ch->bUsed == 0) return {};
    const FDZ_AC_STRUCT& entry = fdz->AC[i];
    const int bit = kCriterion[c].bit;
    if (!(entry.MSKA & (1u << bit)))
        return qb3fdz::Format(GBK("录波器不提供该通道的 %s 判据。").c_str(), CriterionName(c).c_str());
    if (column == SwitchColumn(c)) return SwitchToolTip();
    if (column != ValueColumn(c)) return {};
    // Chosen by table position: 3 to 5 are percentages, 7 is in seconds, and the others, 6
    // included, use the channel's own unit.
    const std::string unit = c >= 3 && c <= 5 ? std::string("%") : c == 7 ? std::string("S") : UnitText(entry.Dim);
    const double minimum = qb3fdz::AnalogMinimum(bit, entry, ch->dRated);
    std::string tip = qb3fdz::Format(c < 3 ? GBK("投入时不能小于 %.4f%s").c_str() : GBK("投入时不能小于 %.3f%s").c_str(),
                                     minimum, unit.c_str());
    float stored = 0;
    // This is the number first shown, so it stays the file's value after Defaults or an edit.
    // Seven significant digits show what the cell rounds away: 1.23456 behind a cell that reads
    // 1.235.
    if (FirstNumber(Grid(), row, column, stored))
        tip += qb3fdz::Format(GBK("\n文件中的值 %.7g%s").c_str(), double(stored), unit.c_str());
    return tip;
}

// Reads the record and not the cells, so the page has to be saved first. The weights are reset at
// the start because AddPrintRow only raises them, and after an earlier job they hold scaled
// widths.
int CFVAnalog::BuildPrintRows() {
    ResetPrintWeights();
    QB3_FDZ* fdz = m_pFile ? m_pFile->FDZFile() : nullptr;
    if (!fdz) return 0;
    CSCFFile* cfg = m_pFile->SCFFile();
    const int groups = cfg->GetCount(10);
    // Entries beyond the configured channels are neither shown nor saved by the page, and
    // have no channel to name: they are not printed either.
    const int channels = ChannelCount(cfg);
    for (int g = 0; g < groups; ++g) {
        for (int j = 0; j < 16; ++j) {
            // Groups hold 16 channels: group 1, place 3 is entry 19 and prints as number 20.
            const int i = 16 * g + j;
            // Leaves only the inner loop; a later group stops at its first place in the same way.
            if (i >= channels) break;
            const FDZ_AC_STRUCT& entry = fdz->AC[i];
            if (!(entry.MSKA & kAnalogBits)) continue;
            const CHNL_STRUCT* ch = cfg->GetAChnl(i);
            const std::string unit = UnitText(entry.Dim);
            std::vector<std::string> cells;
            cells.reserve(1 + kCriteria);
            cells.push_back(qb3fdz::Format("%2d: %s", i + 1,
                                           ch ? qb3fdz::FieldText(ch->szName).c_str() : ""));
            for (int c = 0; c < kCriteria; ++c) {
                const int bit = kCriterion[c].bit;
                const WORD mask = static_cast<WORD>(1u << bit);
                // MSKA is tested first, so a criterion that the channel does not offer prints as a
                // cross even if its MSKB bit is set; one that is offered but off prints a word in
                // place of its number.
                if (!(entry.MSKA & mask))
                    cells.push_back(GBK("×"));
                else if (!(entry.MSKB & mask))
                    cells.push_back(GBK("退出"));
                else if (c >= 3 && c <= 5)
                    cells.push_back(qb3fdz::Format("%.3f%%", entry.fVal[bit]));
                else if (c == 7)
                    cells.push_back(qb3fdz::Format("%.3fS", entry.fVal[bit]));
                else
                    cells.push_back(qb3fdz::Format("%.3f%s", entry.fVal[bit], unit.c_str()));
            }
            AddPrintRow(cells);
        }
    }
    return static_cast<int>(m_printRows.size());
}

// Lists eight cells per shown channel, unavailable criteria included, so the comparison also
// learns what a channel does not offer.
std::vector<CDZForm::CriterionCell> CFVAnalog::CriterionCells() {
    std::vector<CriterionCell> cells;
    QB3_FDZ* fdz = m_pFile ? m_pFile->FDZFile() : nullptr;
    if (!fdz) return cells;
    const int channels = std::min(ChannelCount(m_pFile->SCFFile()), m_rowCount - 1);
    for (int i = 0; i < channels; ++i) {
        const FDZ_AC_STRUCT& entry = fdz->AC[i];
        for (int c = 0; c < kCriteria; ++c) {
            const int bit = kCriterion[c].bit;
            const WORD mask = static_cast<WORD>(1u << bit);
            const bool available = (entry.MSKA & mask) != 0;
            // An unavailable criterion has no value cell (-1) but keeps its switch column, where
            // the cross is shown. For channel 2 and position 3, if available, this gives index 2,
            // row 2, value column 10 and switch column 11.
            cells.push_back({&Info(c), i + 1, i + 1, available ? ValueColumn(c) : -1, SwitchColumn(c),
                             {available, (entry.MSKB & mask) != 0, double(entry.fVal[bit])}});
        }
    }
    return cells;
}
