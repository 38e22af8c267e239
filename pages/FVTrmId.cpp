/*
 * Edits two settings groups of the record, each a transformer, a start setting and a switch, and
 * lists the branches of the focused group's transformer in a second table. BuildTable collects the
 * eligible transformers into m_ids and m_names, parallel lists that the other methods index, so it
 * must run before FillValues. Typed values stay in the grid until Save or a change of transformer
 * passes them through Check and WriteBack into the record. The branch table is read-only output,
 * derived from the record and the station configuration.
 */
#include "grid/GridModel.h"
#include "pages/FVTrmId.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <qb3fdz/codes.h>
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
constexpr DWORD kWhite = RGBColour(255, 255, 255);
constexpr DWORD kBlack = RGBColour(0, 0, 0);
constexpr DWORD kListBk = RGBColour(190, 240, 218);

constexpr int kGroups = 2;
constexpr const char* kStartFormat = "%.3f";   // a group's start setting
constexpr int kSettingsRowHeight = 22;

// A branch counts when all three low bits of Flag are set: 0xF7 passes, 0x05 does not.
// FillSecondTable uses this test both to count its rows and to fill them, so the two passes agree.
bool Complete(const TRM_BRANCH& k) { return (k.Flag & 7) == 7; }

// Channel indices are zero-based in the record and one-based on screen: index 4 is shown as " 5:"
// plus the name. An index without a channel keeps its number and gets an empty name.
std::string ChannelText(CSCFFile* cfg, int index) {
    const CHNL_STRUCT* ch = cfg->GetAChnl(index);
    return qb3fdz::Format("%2d:%s", index + 1, ch ? qb3fdz::FieldText(ch->szName).c_str() : "");
}

}  // namespace

CFVTrmId::CFVTrmId(QWidget* parent) : CDZFormEx(parent) {
    SetPageTitle(GBK("主变纵向差动定值表"));
    ConnectGrids();
}

CFVTrmId::~CFVTrmId() = default;

// Called from the constructor and again from OnUpdate, so a grid that is not there at construction
// is still connected later. m_connected keeps a second call from connecting the slots twice, which
// would run each handler twice per signal.
void CFVTrmId::ConnectGrids() {
    if (m_connected || !m_grid) return;
    connect(m_grid, &CGridCtrl::editEnded, this, &CFVTrmId::OnEditEnded);
    connect(m_grid, &CGridCtrl::focusCellChanged, this, &CFVTrmId::OnFocusCellChanged);
    // The transformer list opens with one click, as its help text says.
    connect(m_grid, &CGridCtrl::columnClicked, this, [this](int row, int column, int button, int where) {
        // The input kind test keeps the click without effect when there is no choice to offer, and
        // the IsEditing test avoids restarting an edit that is already open.
        if (button == Qt::LeftButton && where == CLICK_CELL && column == 1 && row >= 1 && row <= kGroups &&
            m_grid->GetItemInputKind(row, column) == INPUT_DROPLIST && !m_grid->IsEditing())
            m_grid->BeginEdit(row, column);
    });
    m_connected = true;
}

// The order matters: BuildTable may put defaults into the record and FillValues may blank a group,
// so the branch table is filled after both. The tooltips come last because their minimums are
// computed from the resulting record.
void CFVTrmId::OnUpdate() {
    ConnectGrids();
    if (!m_pFile || !m_pFile->FDZFile()) return;
    qb3fdz::grid::GridBatch batch(m_grid ? m_grid->Model() : nullptr);   // the build and the fill announced once
    qb3fdz::grid::GridBatch batch2(m_grid2 ? m_grid2->Model() : nullptr);
    BuildTable();
    FillValues();
    BuildSecondTable();
    FillSecondTable();
    ApplyToolTips();
}

int CFVTrmId::IndexOf(DWORD id) const {
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : static_cast<int>(it - m_ids.begin());
}

// With one eligible transformer, group 0 is shown by the count alone, and group 1 is shown just
// when its UID is in the eligible list.
bool CFVTrmId::GroupShown(int group) const {
    if (group < static_cast<int>(m_ids.size())) return true;
    // A group that holds a transformer is checked and applied: it is never out of sight.
    const QB3_FDZ* fdz = m_pFile ? m_pFile->FDZFile() : nullptr;
    return fdz && group >= 0 && group < kGroups && IndexOf(fdz->Trm_Id[group].UID) >= 0;
}

// The header row, a row out of range and a hidden group all fall back to group 0, so the result
// can index Trm_Id directly.
int CFVTrmId::GroupOfRow(int row) const {
    return (row >= 1 && row <= kGroups && GroupShown(row - 1)) ? row - 1 : 0;
}

void CFVTrmId::BuildTable() {
    CGridCtrl* grid = Grid();
    QB3_FDZ* fdz = m_pFile ? m_pFile->FDZFile() : nullptr;
    if (!grid || !fdz) return;
    qb3fdz::grid::GridBatch batch(grid->Model());   // one dataChanged per filled row or block
    CSCFFile* cfg = m_pFile->SCFFile();

    // Both lists are rebuilt together; position k must mean the same transformer in each, since an
    // index found in m_ids is used to read m_names.
    m_names.clear();
    m_ids.clear();
    for (const qb3fdz::EligibleTransformer& t : qb3fdz::EligibleTransformers(*cfg)) {
        const std::size_t k = m_ids.size();
        m_names.push_back(t.name);
        m_ids.push_back(t.id);
        // This writes to the record while the table is being built. The k-th eligible transformer
        // goes into slot k, and just when the UID there matches no unit of the configuration, so
        // settings of a known unit are kept.
        if (k < kGroups && !cfg->GetUnit1(fdz->Trm_Id[k].UID))
            std::memcpy(&fdz->Trm_Id[k], &t.defaults, sizeof t.defaults);
    }

    m_rowCount = 1 + kGroups;
    grid->SetRowCount(0);
    grid->SetColumnCount(0);
    grid->SetRowCount(m_rowCount);
    grid->SetFixedRowCount(1);
    grid->SetColumnCount(4);
    grid->SetFixedColumnCount(1);
    grid->SetColumnWidth(0, 218);
    grid->SetColumnWidth(1, 168);
    grid->SetColumnWidth(2, 78);
    grid->SetColumnWidth(3, 32);
    grid->Model()->SetText(0, 0, GBK("定值项"));
    grid->Model()->SetFormat(0, 0, kLeft);
    grid->Model()->SetText(0, 1, qb3fdz::FindCriterion(qb3fdz::Section::TRM, "transformer")->pageText);
    grid->Model()->SetFormat(0, 1, kLeft);
    const qb3fdz::CriterionInfo& start = *qb3fdz::FindCriterion(qb3fdz::Section::TRM, "start");
    grid->Model()->SetText(0, 2, start.headerText);
    grid->Model()->SetFormat(0, 2, kRight);
    grid->Model()->SetImage(0, 3, IMG_FLAG);
    grid->Model()->SetFormat(0, 3, kCentre);

    const int eligible = static_cast<int>(m_ids.size());
    // Two slots for at most two transformers leave nothing to choose.
    const int listKind = eligible > kGroups ? qb3fdz::pages::InputDropList() : INPUT_NONE;
    for (int g = 1; g <= kGroups; ++g) {
        grid->Model()->SetText(g, 0, qb3fdz::Format(GBK("第%d组主变").c_str(), g) + start.pageText);
        grid->Model()->SetFormat(g, 0, kLeft);
        grid->Model()->SetList(g, 1, m_names, m_ids);
        // A UID outside the eligible list selects entry 0. With no eligible transformer that index
        // is out of range, which is why the text below is guarded by the comparison with eligible.
        const int index = std::max(0, IndexOf(fdz->Trm_Id[g - 1].UID));
        grid->Model()->SetListIndex(g, 1, index);
        grid->Model()->SetText(g, 1, index < eligible ? m_names[index] : std::string());
        grid->Model()->SetFormat(g, 1, kLeft);
        grid->Model()->SetForeground(g, 1, kBlack);
        grid->Model()->SetBackground(g, 1, kListBk);
        grid->Model()->SetInputKind(g, 1, listKind);
        // The row is hidden by zero height and not removed, so group g stays at row g for the code
        // that converts between them.
        if (!GroupShown(g - 1)) grid->SetRowHeight(g, 0);
    }
}

void CFVTrmId::FillValues() {
    CGridCtrl* grid = Grid();
    QB3_FDZ* fdz = m_pFile ? m_pFile->FDZFile() : nullptr;
    if (!grid || !fdz || grid->GetRowCount() < m_rowCount) return;
    qb3fdz::grid::GridBatch batch(grid->Model());   // one dataChanged per filled row or block
    for (int g = 1; g <= kGroups; ++g) {
        QB3C_FDZ_TRM_Id& rec = fdz->Trm_Id[g - 1];
        const int index = IndexOf(rec.UID);
        // A UID that is not eligible has no name to show, and indexing m_names with -1 would be
        // invalid. Blanking changes the record itself, not just the display.
        if (index < 0) {
            CSCFFile::BlankTrmId(&rec);
            break;
        }
        grid->Model()->SetListIndex(g, 1, index);
        grid->Model()->SetText(g, 1, m_names[index]);
        // The cell text is rounded to three decimals, so the unrounded stored value is passed
        // along as well.
        FillValueCell(grid, g, 2, qb3fdz::Format(kStartFormat, rec.fStart), kRight, qb3fdz::pages::InputEdit(),
                      rec.fStart);
        grid->Model()->SetBackground(g, 2, kWhite);
        MarkNonFinite(grid, g, 2, rec.fStart, kWhite);
        // Bit 0 of MSKB is the on/off state of the start criterion; WriteBack changes the same
        // bit.
        FillSwitchCell(grid, g, 3, (rec.MSKB & 1) != 0, kCentre, qb3fdz::pages::InputToggle());
    }
    grid->Redraw();
}

std::string CFVTrmId::ValueText(int row, int column, float value) const {
    if (column != 2 || row < 1 || row > kGroups) return {};
    return qb3fdz::Format(kStartFormat, value);
}

void CFVTrmId::Defaults() {
    if (!m_pFile) return;
    m_pFile->DefaultTrm_Id();
    FillValues();
}

// Works on the grid's texts and leaves the record unchanged, so a refusal has nothing to undo
// there. A table that is not built yet counts as valid. ChangeTransformer relies on this check as
// well as Save.
BOOL CFVTrmId::Check(std::string& message) {
    CGridCtrl* grid = Grid();
    QB3_FDZ* fdz = m_pFile ? m_pFile->FDZFile() : nullptr;
    if (!grid || !fdz || grid->GetRowCount() < m_rowCount) return TRUE;
    CSCFFile* cfg = m_pFile->SCFFile();
    // The loop ends at the first group whose UID is 0. WriteBack uses the same condition, so it
    // visits the same groups that were checked here.
    for (int g = 1; g <= kGroups && fdz->Trm_Id[g - 1].UID != 0; ++g) {
        const std::string text = grid->GetItemText(g, 2);
        const bool stored = StillNonFinite(grid, g, 2, fdz->Trm_Id[g - 1].fStart);
        const std::optional<double> number = CellNumber(grid, g, 2);
        // Switched off or not, a text that is no number would be written as some other value.
        if (!number && !stored) {
            // The row number in the message counts the header as row 1, so group 1 is reported as
            // row 2.
            message = qb3fdz::Format(GBK("第 %d 行的第 %d 项数据错误。").c_str(), g + 1, 2) + "\n" + NotANumberText(text);
            return FALSE;
        }
        // A switched-off group skips the range and minimum tests, but a non-finite value still
        // standing from the record goes on and is refused below.
        if (grid->GetItemImage(g, 3) != IMG_ON && !stored) continue;
        // The fallback of 0 matters just for a stored non-finite value, which is refused before
        // the value is compared with the minimum.
        const double value = number.value_or(0.0);
        // A number beyond the range of the stored float would reach the recorder as an
        // infinite start setting.
        if (stored || !std::isfinite(static_cast<float>(value))) {
            message = qb3fdz::Format(GBK("第 %d 行的第 %d 项数据错误。").c_str(), g + 1, 2) + "\n" + text;
            return FALSE;
        }
        // The minimum comes from the record's transformer, not from the list selection. When
        // ChangeTransformer calls this, the typed setting is therefore measured against the
        // transformer the group still has.
        const double minimum = qb3fdz::TrmStartMinimum(*cfg, fdz->Trm_Id[g - 1]);
        if (qb3fdz::BelowMinimum(value, minimum)) {
            message = qb3fdz::Format(qb3fdz::TrmStartMinimumMessage().c_str(), g, value, minimum);
            return FALSE;
        }
    }
    return TRUE;
}

std::string CFVTrmId::CellToolTip(int row, int column) const {
    const QB3_FDZ* fdz = m_pFile ? m_pFile->FDZFile() : nullptr;
    if (!fdz) return {};
    if (row == 0 && column == 1) return GBK("本组纵向电流差动所保护的变压器");
    if (row == 0 && column == 2) return GBK("主变纵向电流差动启动定值（A）");
    if (column == 3 && row >= 1 && row <= kGroups && GroupShown(row - 1) && fdz->Trm_Id[row - 1].UID != 0)
        return SwitchToolTip();
    // Groups without a transformer get no tip, since there is no transformer to derive a minimum
    // from.
    if (column != 2 || row < 1 || row > kGroups || !GroupShown(row - 1) || fdz->Trm_Id[row - 1].UID == 0) return {};
    const double minimum = qb3fdz::TrmStartMinimum(*m_pFile->SCFFile(), fdz->Trm_Id[row - 1]);
    std::string tip = qb3fdz::Format(GBK("投入时不能小于 %.3f(A)").c_str(), minimum);
    float stored = 0;
    if (FirstNumber(Grid(), row, column, stored))
        tip += qb3fdz::Format(GBK("\n文件中的值 %.7g(A)").c_str(), double(stored));
    return tip;
}

// Expects Check to have passed, because it does not test ranges or minimums itself.
void CFVTrmId::WriteBack() {
    CGridCtrl* grid = Grid();
    QB3_FDZ* fdz = m_pFile ? m_pFile->FDZFile() : nullptr;
    if (!grid || !fdz || grid->GetRowCount() < m_rowCount) return;
    for (int g = 1; g <= kGroups && fdz->Trm_Id[g - 1].UID != 0; ++g) {
        QB3C_FDZ_TRM_Id& rec = fdz->Trm_Id[g - 1];
        // A text that yields no number leaves the stored setting as it was.
        if (const std::optional<double> number = CellNumber(grid, g, 2)) rec.fStart = static_cast<float>(*number);
        // Just bit 0 is set or cleared; the other bits of MSKB keep their values, so 0x0006
        // switched on becomes 0x0007.
        if (grid->GetItemImage(g, 3) == IMG_ON)
            rec.MSKB |= 1;
        else
            rec.MSKB &= static_cast<WORD>(~1u);
    }
}

// Both groups are checked before either is written, so a refused value in group 2 also keeps group
// 1 unwritten. A view-only document returns success before the check and shows no message.
BOOL CFVTrmId::Save() {
    if (m_pDoc && m_pDoc->IsViewOnly()) return TRUE;
    std::string message;
    if (!Check(message)) {
        m_checkMessage = message;
        qb3fdz::ui::MessageBox(message, "", qb3fdz::ui::MB_ICONINFORMATION);
        return FALSE;
    }
    WriteBack();
    return TRUE;
}

// Ending an edit in the start column stores nothing yet; a new choice in the transformer column is
// applied to the record at once.
void CFVTrmId::OnEditEnded(int row, int column) {
    if (column == 1 && row >= 1 && row <= kGroups) ChangeTransformer(row);
}

// Here the grid already shows the new choice while the record still holds the old transformer. The
// method either restores the old choice or moves the record to the new one, then redraws both
// tables from it.
void CFVTrmId::ChangeTransformer(int row) {
    CGridCtrl* grid = Grid();
    QB3_FDZ* fdz = m_pFile ? m_pFile->FDZFile() : nullptr;
    if (!grid || !fdz || m_ids.empty()) return;
    QB3C_FDZ_TRM_Id& rec = fdz->Trm_Id[row - 1];

    std::string message;
    if (!Check(message)) {
        // Put back the transformer the group still has; the page-wide last index may belong
        // to the other group's list.
        int back = IndexOf(rec.UID);
        // Used when the group's own transformer is not in the list. The clamp has a valid upper
        // bound because an empty list returned earlier.
        if (back < 0) back = std::clamp(m_lastListIndex, 0, static_cast<int>(m_ids.size()) - 1);
        grid->Model()->SetListIndex(row, 1, back);
        grid->Model()->SetText(row, 1, m_names[back]);
        // The restored cell counts as modified just when it differs from its initial text, so a
        // refused choice does not by itself leave a change mark.
        grid->Model()->SetFlag(row, 1, qb3fdz::grid::ModifiedRole, grid->HasItemInitText(row, 1) &&
                                          grid->GetItemInitText(row, 1) != m_names[back]);
        grid->RedrawCell(row, 1);
        m_checkMessage = message;
        PostCheckMessage();
        return;
    }

    // FillValues below rewrites both rows from the record, so typed values of the other group
    // would be lost if they were not stored first.
    if (!(m_pDoc && m_pDoc->IsViewOnly())) WriteBack();
    const int index = grid->GetItemListIndex(row, 1);
    if (index < 0 || index >= static_cast<int>(m_ids.size())) return;
    m_lastListIndex = index;
    const DWORD id = m_ids[index];
    // Choosing the same transformer again keeps its settings. A different one replaces the whole
    // group with fresh initial values, including the start setting and the switch just written
    // back.
    if (id != rec.UID) {
        QB3C_FDZ_TRM_Id fresh;
        m_pFile->SCFFile()->TrmFdzId_Init(id, &fresh);
        std::memcpy(&rec, &fresh, sizeof fresh);
    }
    FillValues();
    FillSecondTable();
    ApplyToolTips();   // the minimum follows the transformer's reference channel
}

void CFVTrmId::OnFocusCellChanged(int row, int /*column*/) {
    const int group = GroupOfRow(row);
    // Moving between columns of one row, or onto the header from group 0, keeps the group, so the
    // branch table is not refilled.
    if (group == m_group) return;
    m_group = group;
    FillSecondTable();
}

// Sets up the columns and the header only; FillSecondTable later changes the row count but keeps
// row 0, so this has to run first.
void CFVTrmId::BuildSecondTable() {
    CGridCtrl* grid = SecondGrid();
    if (!grid) return;
    qb3fdz::grid::GridBatch batch(grid->Model());   // one dataChanged per filled row or block
    static const int widths[6] = {88, 192, 192, 192, 72, 568};
    grid->SetRowCount(0);
    grid->SetColumnCount(0);
    grid->SetColumnCount(6);
    grid->SetRowCount(3);
    grid->SetFixedRowCount(1);
    grid->SetFixedColumnCount(1);
    grid->SetColumnResize(true);
    const std::string* headers[6] = {&GBK("分支"), &GBK("A相通道"), &GBK("B相通道"),
                                     &GBK("C相通道"), &GBK("TA极性端"), &GBK("平衡系数K")};
    for (int c = 0; c < 6; ++c) {
        grid->SetColumnWidth(c, widths[c]);
        grid->Model()->SetText(0, c, *headers[c]);
        grid->Model()->SetFormat(0, c, kCentre);
    }
}

void CFVTrmId::FillSecondTable() {
    CGridCtrl* grid = SecondGrid();
    QB3_FDZ* fdz = m_pFile ? m_pFile->FDZFile() : nullptr;
    if (!grid || !fdz) return;
    qb3fdz::grid::GridBatch batch(grid->Model());   // one dataChanged per filled row or block
    CSCFFile* cfg = m_pFile->SCFFile();
    // The group is worked out again from the focus row because a rebuild or a change of
    // transformer may alter which groups are shown.
    m_group = GroupOfRow(Grid() ? Grid()->GetFocusRow() : 0);
    const QB3C_FDZ_TRM_Id& rec = fdz->Trm_Id[m_group];
    // The unit is looked up by UID and used only if its type1 is 3, since the code below reads its
    // Trm part.
    const UNIT1_STRUCT* trm = cfg->GetUnit1(rec.UID);
    // A group without a transformer has no sides to describe: the table keeps its header.
    if (trm && trm->type1 != 3) trm = nullptr;

    // Starts at 1 for the header, so three complete branches give four rows.
    int rows = 1;
    if (trm)
        for (const TRM_BRANCH& k : rec.K)
            if (Complete(k)) ++rows;
    grid->SetRowCount(1);   // drop the cells of an earlier group
    grid->SetRowCount(rows);

    if (trm) {
        const DEV_TRM& dev = trm->Trm;
        const std::string& labelHigh = GBK("高压侧%d分支");
        const std::string& labelMedium = GBK("中压侧%d分支");
        const std::string& labelLow = GBK("低压侧%d分支");
        // The arguments passed to Format further down must match this text in order and type:
        // capacity, voltage, K, connection name, three matrix entries, polarity, two ratio values
        // and range. A translation of the text has to keep that order.
        const std::string& coefficient =
            GBK("S=%.1fMVA,U=%.1fKV,K=%.5f,矩阵<%3s>=[%d,%d,%d],极性<%d>,变比=%.1fA/%.1fA,量程=%.1fA");
        int r = 1;
        // The slot decides the side: 0 and 1 are high, 2 and 3 medium, 4 to 6 low voltage. Slots
        // that are not complete are skipped, so r advances separately from slot.
        for (int slot = 0; slot < 7; ++slot) {
            const TRM_BRANCH& k = rec.K[slot];
            if (!Complete(k)) continue;
            const TRM_SIDE& side = slot < 2 ? dev.HV : slot < 4 ? dev.MV : dev.LV;
            const std::string& label = slot < 2 ? labelHigh : slot < 4 ? labelMedium : labelLow;
            // Numbers the branch within its side: slot 3 gives 3 - 1 = 2 and slot 6 gives 6 - 3 =
            // 3. The number follows the slot, so branch 2 keeps its number when branch 1 is
            // absent.
            const int number = slot < 2 ? slot + 1 : slot < 4 ? slot - 1 : slot - 3;
            grid->Model()->SetText(r, 0, qb3fdz::Format(label.c_str(), number));
            grid->Model()->SetText(r, 1, ChannelText(cfg, k.IA_Chnl));
            grid->Model()->SetText(r, 2, ChannelText(cfg, k.IB_Chnl));
            grid->Model()->SetText(r, 3, ChannelText(cfg, k.IC_Chnl));
            // The high four bits of Flag hold the polarity: 0x07 shows the busbar side and 0xF7
            // the transformer side, with -1 in the coefficient text.
            grid->Model()->SetText(r, 4, (k.Flag & 0xF0) ? GBK("变压器侧") : GBK("母线侧"));

            // The phase A channel supplies the ratio and the range for the whole branch; if a
            // lookup finds nothing, zeros are printed.
            const CHNL_STRUCT* ch = cfg->GetAChnl(k.IA_Chnl);
            const UNIT2_STRUCT* ct = cfg->GetUnit2(ch);
            const char* conn = qb3fdz::TrmConnName(side.byConn);
            grid->Model()->SetText(
                r, 5,
                qb3fdz::Format(coefficient.c_str(), dev.dCapacity, static_cast<double>(static_cast<float>(side.dRatedU)),
                               static_cast<double>(k.fK), conn ? conn : "", k.Mtx[0], k.Mtx[1], k.Mtx[2],
                               (k.Flag & 0xF0) == 0xF0 ? -1 : 1, ct ? ct->dRated1 : 0.0,
                               ct ? ct->dRated2 : 0.0, ch ? ch->dRange : 0.0));
            for (int c = 0; c < 6; ++c) grid->Model()->SetFormat(r, c, kLeft);
            for (int c : {1, 2, 3, 5}) grid->Model()->SetBackground(r, c, COLOUR_GREY_CELL);
            ++r;
        }
    }
    grid->Redraw();
}

void CFVTrmId::Layout() {
    if (!m_grid) return;
    const int w = width(), h = height();
    if (m_showBranch && m_grid2) {
        // Three rows plus one spare give 4 * 22 = 88 pixels. The limit to h keeps the branch
        // table's height from going negative in a low window.
        const int top = std::min(h, (m_rowCount + 1) * kSettingsRowHeight);
        m_grid->setGeometry(0, 0, w, top);
        m_grid2->setGeometry(0, top, w, h - top);
        m_grid2->show();
    } else {
        m_grid->setGeometry(0, 0, w, h);
        if (m_grid2) m_grid2->hide();
    }
}

// Only the layout changes here; FillSecondTable also runs while the table is hidden, so its
// content is current when it appears.
void CFVTrmId::OnSecondTableCommand() {
    m_showBranch = !m_showBranch;
    Layout();
}

// Each group yields two entries, the transformer and then the start criterion, read from the
// record and not from edits still in the grid.
std::vector<CDZForm::CriterionCell> CFVTrmId::CriterionCells() {
    std::vector<CriterionCell> cells;
    QB3_FDZ* fdz = m_pFile ? m_pFile->FDZFile() : nullptr;
    if (!fdz) return cells;
    const qb3fdz::CriterionInfo* transformer = qb3fdz::FindCriterion(qb3fdz::Section::TRM, "transformer");
    const qb3fdz::CriterionInfo* start = qb3fdz::FindCriterion(qb3fdz::Section::TRM, "start");
    for (int g = 1; g <= kGroups; ++g) {
        const QB3C_FDZ_TRM_Id& t = fdz->Trm_Id[g - 1];
        const bool named = t.UID != 0;
        cells.push_back({transformer, g, g, 1, -1, {named, named, double(t.UID)}});
        // Bit 0 of MSKA tells whether the start criterion is offered; if not, its value column is
        // given as -1 while the switch column stays 3.
        const bool available = (t.MSKA & 1) != 0;
        cells.push_back({start, g, g, available ? 2 : -1, 3, {available, (t.MSKB & 1) != 0, double(t.fStart)}});
    }
    return cells;
}
