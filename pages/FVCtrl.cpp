/*
 * Shows one setting, the record's continuous sampling frequency, in a table with one header row
 * and one data row. BuildTable lays out the label and the unit, and FillValues then copies the
 * number from the record into cell (1,1). BuildPrintRows takes its text from the table, not from
 * the record, so the table has to be built and filled first. With QB3FDZ_EARLIER_EDITION defined,
 * Save parses that cell and stores the result; otherwise Save leaves the record as it is.
 */
#include "grid/GridModel.h"
#include "pages/FVCtrl.h"

#include <qb3fdz/criteria.h>
#include <qb3fdz/text.h>

using namespace qb3fdz;
using namespace qb3fdz::grid;

namespace {
constexpr UINT kValueFormat = FMT_RIGHT | FMT_VCENTER | FMT_SINGLELINE | FMT_END_ELLIPSIS;
constexpr UINT kCentreFormat = FMT_CENTER | FMT_VCENTER | FMT_SINGLELINE | FMT_END_ELLIPSIS;
}  // namespace

CFVCtrl::CFVCtrl(QWidget* parent) : CDZFormEx(parent) {
    setObjectName("CFVCtrl");
    SetPageTitle(GBK("控制参数定值表"));
    SetPrintColumns({GBK("整定项目"), GBK("整定值")});
    if (m_grid2) m_grid2->hide();
}

CFVCtrl::~CFVCtrl() = default;

void CFVCtrl::BuildTable() {
    CGridCtrl* g = m_grid;
    qb3fdz::grid::GridBatch batch(g->Model());   // one dataChanged per filled row or block
    g->SetRowCount(2);
    g->SetColumnCount(3);
    g->SetFixedRowCount(1);
    g->SetFixedColumnCount(1);
    g->SetColumnWidth(0, 320);
    g->SetColumnWidth(1, 60);
    g->SetColumnWidth(2, 50);
    const std::string* header[3] = {&GBK("整定项目"), &GBK("整定值"), &GBK("量纲")};
    for (int c = 0; c < 3; ++c) {
        g->Model()->SetText(0, c, *header[c]);
        g->Model()->SetFormat(0, c, kCentreFormat);
    }
    // The lookup result is dereferenced unchecked, so the CR section must keep an entry with the
    // key "cont_freq"; CriterionCells uses the same key.
    const qb3fdz::CriterionInfo& freq = *qb3fdz::FindCriterion(qb3fdz::Section::CR, "cont_freq");
#ifdef QB3FDZ_EARLIER_EDITION
    g->Model()->SetText(1, 0, freq.pageText + GBK("【1000|2000|5000 Hz】"));
#else
    g->Model()->SetText(1, 0, freq.pageText);
#endif
    g->Model()->SetFormat(1, 0, FMT_DEFAULT);
    g->Model()->SetText(1, 2, qb3fdz::UnitSuffix(qb3fdz::UnitSymbol(freq.unit)));
    g->Model()->SetFormat(1, 2, kCentreFormat);
    g->Model()->SetBackground(1, 2, COLOUR_GREY_CELL);
}

void CFVCtrl::FillValues() {
    const QB3_FDZ* record = m_pFile ? m_pFile->FDZFile() : nullptr;
    if (!record) return;
#ifdef QB3FDZ_EARLIER_EDITION
    const std::string text = Format("%d", int(record->nContFreq / 1));
#else
    const std::string text = Format("%u", unsigned(record->nContFreq));
#endif
    // The value stays read-only in every mode: it is not taken from the module's input kinds.
    FillValueCell(m_grid, 1, 1, text, kValueFormat, INPUT_NONE);
    m_grid->Redraw();
}

// DefaultCR changes the record and not the table, hence the refill.
void CFVCtrl::Defaults() {
    if (!m_pFile || !m_pFile->FDZFile()) return;
    m_pFile->DefaultCR();
    FillValues();
}

BOOL CFVCtrl::Save() {
#ifdef QB3FDZ_EARLIER_EDITION
    if (!m_pDoc || m_pDoc->IsViewOnly()) return TRUE;
    QB3_FDZ* record = m_pFile ? m_pFile->FDZFile() : nullptr;
    if (!record) return TRUE;
    const std::string text = m_grid->GetItemText(1, 1);
    // Leading decimal digits, as an integer; the arithmetic below is unsigned 32-bit.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    DWORD value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10u + DWORD(text[i] - '0');
    if (negative) value = DWORD(0u - value);
    // Rounds up to the next full thousand: 1500 gives 2499 / 1000 * 1000 = 2000, while 1000 stays
    // 1000. An empty text gives 0, which the range test refuses.
    const DWORD frequency = (value + 999u) / 1000u * 1000u;
    // The test runs on the rounded value, so 10001 becomes 11000 and is refused, while 1 becomes
    // 1000 and is accepted.
    if (frequency < 1000u || frequency > 10000u) {
        ReportBadEntry(1, 1, text);
        return FALSE;
    }
    // The frequency is held in two places of the record; both have to be written together to stay
    // equal.
    record->CR_Para[6] = frequency;
    record->nContFreq = frequency;
    return TRUE;
#else
    return TRUE;
#endif
}

void CFVCtrl::Layout() {
    if (!m_grid) return;
    m_grid->setGeometry(rect());
    if (m_grid2) m_grid2->hide();
}

// The unit column is left out, matching the two print columns set in the constructor.
int CFVCtrl::BuildPrintRows() {
    ResetPrintWeights();
    AddPrintRow({m_grid->GetItemText(1, 0), m_grid->GetItemText(1, 1)});
    return int(m_printRows.size());
}

std::vector<CDZForm::CriterionCell> CFVCtrl::CriterionCells() {
    const QB3_FDZ* record = m_pFile ? m_pFile->FDZFile() : nullptr;
    if (!record) return {};
    // The -1 stands for the switch column, which this table does not have.
    return {{qb3fdz::FindCriterion(qb3fdz::Section::CR, "cont_freq"), 1, 1, 1, -1,
             {true, true, double(record->nContFreq)}}};
}
