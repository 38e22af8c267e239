// The page base: grid set-up, layouts, the cell conventions, the header toggle, set all and
// clear all, the bad-entry message and the deferred check message. The print virtuals and the
// print commands live in DZFormPrint.cpp.
#include "grid/GridModel.h"
#include "pages/DZForm.h"

#include <QFont>
#include <QPalette>
#include <QMetaObject>
#include <QResizeEvent>
#include <bit>
#include <cstdint>
#include <cmath>
#include <iterator>

#include <qb3fdz/text.h>

#include "filemodel/window_rules.h"

#include "resources/Images.h"
#include "ui/Fonts.h"
#include "ui/MessageBox.h"

using namespace qb3fdz::grid;

namespace {

// Cuts a GBK text to at most maxBytes bytes without splitting a double-byte character.
std::string CutGbk(const std::string& text, std::size_t maxBytes) {
    // The walk starts at the first byte because a GBK trail byte can look like a lead byte when
    // seen alone. With a limit of 31, sixteen double-byte characters (32 bytes) are cut to 30: at
    // 30 the next step of 2 would pass the limit.
    if (text.size() <= maxBytes) return text;
    std::size_t end = 0;
    while (end < maxBytes) {
        const auto lead = static_cast<unsigned char>(text[end]);
        // A lead byte that is the last byte of the text has no partner and counts as a single
        // byte.
        const std::size_t step = (lead >= 0x81 && lead <= 0xFE && end + 1 < text.size()) ? 2 : 1;
        if (end + step > maxBytes) break;
        end += step;
    }
    return text.substr(0, end);
}

bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

}  // namespace

// ====================================================================== CDZForm

CDZForm::CDZForm(int templateId, QWidget* parent)
    : QWidget(parent), m_pageTitle(GBK("表格")), m_templateId(templateId) {
    m_grid = new CGridCtrl(this);
    m_grid->setObjectName("grid6235");
    connect(m_grid, &CGridCtrl::columnClicked, this, &CDZForm::OnGridColumnClick);
    // A refused text is shown as such as soon as it is committed, and no longer once corrected.
    connect(m_grid, &CGridCtrl::editEnded, this, [this](int row, int column) {
        ShowCommittedValue(m_grid, row, column);
        ShowRefusal(m_grid, row, column);
    });
}

CDZForm::~CDZForm() {
    // The grid outlives this part of the page for a moment: no tool tip may be asked of it then.
    if (m_grid && m_grid->Model()) m_grid->Model()->SetToolTipSource(nullptr);
}

void CDZForm::OnInitialUpdate(qb3fdz::pages::PageHost* doc) {
    OnUpdate();   // the view's own initial update: nothing happens until a document is bound
    // The document is bound once; a later call keeps the first one, and its OnUpdate then rebuilds
    // the table from the bound file.
    if (!m_pDoc && doc) {
        m_pDoc = doc;
        m_pFile = doc->WorkingFile();
    }
    // This follows the binding because SetUpGrid gives the grid its image list only when m_pDoc is
    // set.
    SetUpGrid(m_grid);
}

void CDZForm::OnUpdate() {
    if (!m_pFile || !m_pFile->FDZFile()) return;
    // The batch lives until the function returns, so it spans the build, the fill and the tool
    // tips.
    GridBatch batch(m_grid ? m_grid->Model() : nullptr);   // the build and the fill announced once
    BuildTable();
    FillValues();
    ApplyToolTips();
}

void CDZForm::ApplyToolTips() {
    GridModel* model = m_grid ? m_grid->Model() : nullptr;
    if (!model) return;
    // Made when shown, from the page's state then: thousands of formatted texts per fill
    // would cost the window's opening a tenth of its time.
    model->SetToolTipSource([this](int row, int column) { return CellToolTip(row, column) + TypedLine(row, column); });
}

// The single table takes the whole page; CDZFormEx overrides this to share the width between two
// grids.
void CDZForm::Layout() {
    if (m_grid) m_grid->setGeometry(rect());
}

void CDZForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void CDZForm::SetUpGrid(CGridCtrl* grid) {
    if (!grid) return;
    grid->setFocusPolicy(Qt::StrongFocus);
    grid->setVisible(true);
    if (m_pDoc) grid->SetImageList(&qb3fdz::resources::BoxImages());
    QFont font(qb3fdz::ui::ScreenSongFamily());
    font.setPointSize(9);
    grid->SetGridFont(font);
    // Cell text in the palette's text colour (black in the standard palette), so that a dark
    // or high-contrast desktop theme keeps the values readable.
    const QColor text = grid->palette().color(QPalette::Text);
    grid->SetTextColour(RGBColour(text.red(), text.green(), text.blue()));
    grid->SetTextBkColour(RGBColour(255, 255, 255));
    grid->SetBkColour(RGBColour(160, 220, 150));
    grid->SetFixedTextColour(RGBColour(0, 0, 255));
    grid->SetFixedBkColour(RGBColour(166, 196, 236));
    grid->SetGridLineColour(RGBColour(0, 0, 128));
    // The grid has no row resizing, sorting, selection or drag and drop to switch off.
    grid->SetColumnResize(false);
}

// The row is reported one higher than its index and the column as it is: row 4, column 2 reads as
// row 5, item 2. Column 0 holds the row's name, so the first cell after it is item 1. The detail
// is appended to GBK text and must be GBK too.
void CDZForm::ReportBadEntry(int row, int column, const std::string& detail) {
    std::string text = qb3fdz::Format(GBK("第 %d 行的第 %d 项数据错误。").c_str(), row + 1, column);
    if (!detail.empty()) text += "\n" + detail;
    qb3fdz::ui::MessageBox(text, std::string(), qb3fdz::ui::MB_OK | qb3fdz::ui::MB_ICONSTOP);
}

BOOL CDZForm::Check(std::string&) { return TRUE; }

void CDZForm::SetAll(int flag) {
    CGridCtrl* grid = m_grid;
    if (!grid) return;
    GridBatch batch(grid->Model());
    const int rows = grid->GetRowCount();
    const int columns = grid->GetColumnCount();
    const int fixedRows = grid->GetFixedRowCount();
    for (int c = grid->GetFixedColumnCount(); c < columns; ++c) {
        bool flagged = false;
        for (int r = 0; r < fixedRows && r < rows && !flagged; ++r)
            flagged = grid->GetItemImage(r, c) == IMG_FLAG;
        if (!flagged) continue;
        for (int r = fixedRows; r < rows; ++r) {
            const int image = grid->GetItemImage(r, c);
            if (flag == 1 && image == IMG_OFF) grid->Model()->SetImage(r, c, IMG_ON);
            else if (flag == 0 && image == IMG_ON) grid->Model()->SetImage(r, c, IMG_OFF);
        }
    }
    grid->Redraw();
}

void CDZForm::OnGridColumnClick(int row, int column, int button, int where) {
    CGridCtrl* grid = m_grid;
    if (!grid || button != Qt::RightButton || where != CLICK_FIXED_ROW) return;
    if (row < 0 || column < 0 || row >= grid->GetRowCount() || column >= grid->GetColumnCount()) return;
    if (grid->GetItemImage(row, column) != IMG_FLAG) return;
    GridBatch batch(grid->Model());
    for (int r = grid->GetFixedRowCount(); r < grid->GetRowCount(); ++r) {
        const int image = grid->GetItemImage(r, column);
        if (image == IMG_OFF || image == IMG_ON) grid->Model()->SetImage(r, column, m_toggleState);
    }
    grid->Redraw();
    m_toggleState = m_toggleState == 1 ? 0 : 1;
}

// The weights start at 0; ResetPrintWeights and AddPrintRow set them afterwards.
void CDZForm::SetPrintColumns(const std::vector<std::string>& titles) {
    m_printColumns.clear();
    for (const std::string& title : titles) m_printColumns.push_back({0, CutGbk(title, 31)});
}

void CDZForm::ResetPrintWeights() {
    for (PrintColumn& column : m_printColumns) column.weight = DWORD(column.title.size());
}

// The columns must be set first, since their number fixes the length of the row: missing cells
// stay empty and surplus ones are dropped. Weights only grow: a column with a 4-byte title and
// cells of 10 and 6 bytes ends at 10, if ResetPrintWeights ran before the rows.
void CDZForm::AddPrintRow(const std::vector<std::string>& cells) {
    std::vector<std::string> row(m_printColumns.size());
    for (std::size_t i = 0; i < row.size() && i < cells.size(); ++i) {
        row[i] = CutGbk(cells[i], 63);
        if (row[i].size() > m_printColumns[i].weight) m_printColumns[i].weight = DWORD(row[i].size());
    }
    m_printRows.push_back(std::move(row));
}

void CDZForm::FillValueCell(CGridCtrl* grid, int row, int column, const std::string& text, UINT format,
                            int inputKind) {
    if (!grid || !grid->IsValid(row, column)) return;
    grid->Model()->SetText(row, column, text);
    grid->Model()->SetFormat(row, column, format);
    if (!grid->HasItemInitText(row, column)) {
        grid->Model()->SetInitialText(row, column, text);
        grid->Model()->SetFlag(row, column, qb3fdz::grid::ModifiedRole, false);
    } else {
        grid->Model()->SetFlag(row, column, qb3fdz::grid::ModifiedRole, text != grid->GetItemInitText(row, column));
    }
    grid->Model()->SetInputKind(row, column, inputKind);
}

void CDZForm::FillSwitchCell(CGridCtrl* grid, int row, int column, bool on, UINT format, int inputKind) {
    if (!grid || !grid->IsValid(row, column)) return;
    GridModel* model = grid->Model();
    model->SetFormat(row, column, format);
    model->SetInputKind(row, column, inputKind);
    model->SetImage(row, column, on ? IMG_ON : IMG_OFF);
    if (!model->HasInitialImage(row, column)) model->SetInitialImage(row, column, on ? IMG_ON : IMG_OFF);
}

namespace {
// This colour also serves as the mark by which MarkNonFinite recognises its own cells, so no valid
// cell should use it.
constexpr DWORD kInvalidCell = RGBColour(255, 160, 160);
}

void CDZForm::MarkNonFinite(CGridCtrl* grid, int row, int column, float stored, DWORD validColour) {
    if (!grid || !grid->IsValid(row, column)) return;
    m_validColours[{grid, row, column}] = validColour;
    // Just filled from the record, the cell shows the stored value: refused only when that is
    // not a number (Refused would say the same, at a cost every tab switch pays 768 times).
    const DWORD colour = std::isfinite(stored) ? validColour : kInvalidCell;
    if (grid->GetItemBkColour(row, column) != colour) grid->Model()->SetBackground(row, column, colour);
}

bool CDZForm::StillNonFinite(CGridCtrl* grid, int row, int column, float stored) {
    // A number typed over it replaces it; the text it was shown with ("nan", "inf") is no number.
    return !std::isfinite(stored) && grid && grid->GetItemText(row, column) == grid->GetItemInitText(row, column);
}

bool CDZForm::Refused(const CGridCtrl* grid, int row, int column) const {
    const auto it = m_shownNumbers.find({grid, row, column});
    if (!grid || it == m_shownNumbers.end()) return false;
    const std::string text = grid->GetItemText(row, column);
    if (!std::isfinite(it->second.last) && text == grid->GetItemInitText(row, column)) return true;
    return !CellNumber(grid, row, column);
}

void CDZForm::ShowRefusal(CGridCtrl* grid, int row, int column) {
    const auto it = m_validColours.find({grid, row, column});
    if (it == m_validColours.end()) return;
    const DWORD colour = Refused(grid, row, column) ? kInvalidCell : it->second;
    if (grid->GetItemBkColour(row, column) != colour) grid->Model()->SetBackground(row, column, colour);
}

std::string CDZForm::NotANumberText(const std::string& text) {
    return qb3fdz::Format(qb3fdz::NotANumberMessage().c_str(), text.c_str());
}

void CDZForm::FillValueCell(CGridCtrl* grid, int row, int column, const std::string& text, UINT format,
                            int inputKind, float stored) {
    if (!grid || !grid->IsValid(row, column)) return;
    const bool first = !grid->HasItemInitText(row, column);
    FillValueCell(grid, row, column, text, format, inputKind);
    // The model keeps the exact value too, for what compares the table with a file.
    grid->Model()->SetStoredValue(row, column, stored);
    ShownNumber& shown = m_shownNumbers[{grid, row, column}];
    const bool sameNumber = std::bit_cast<std::uint32_t>(shown.last) == std::bit_cast<std::uint32_t>(stored);
    if (first || shown.lastText != text || !sameNumber || !shown.typedText.empty()) ++m_shownRevision;
    if (first) {
        shown.firstText = text;
        shown.first = stored;
    }
    shown.lastText = text;
    shown.last = stored;
    shown.typedText.clear();
    grid->Model()->SetEditText(row, column, std::string());
    SetModifiedMark(grid, row, column, shown);
}

void CDZForm::SetModifiedMark(CGridCtrl* grid, int row, int column, const ShownNumber& shown) {
    // Marked while the cell shows another text than the file's, or the same text for another
    // number (a typed 3.5004 shown as 3.500).
    const std::string text = grid->GetItemText(row, column);
    const std::optional<double> number = CellNumber(grid, row, column);
    const bool modified = text != shown.firstText ||
                          (number && std::isfinite(shown.first) && !SameBits(static_cast<float>(*number), shown.first));
    grid->Model()->SetFlag(row, column, qb3fdz::grid::ModifiedRole, modified);
}

std::string CDZForm::ValueText(int, int, float) const { return {}; }

std::string CDZForm::TypedLine(int row, int column) const {
    const auto it = m_shownNumbers.find({m_grid, row, column});
    if (it == m_shownNumbers.end() || it->second.typedText.empty() || !m_grid ||
        m_grid->GetItemText(row, column) != it->second.lastText)
        return {};
    // Only where the shown text rounds the number away: 3.5 shown as 3.500 needs no line.
    const std::optional<double> shown = ReadNumber(it->second.lastText);
    if (shown && SameBits(static_cast<float>(*shown), it->second.last)) return {};
    return GBK("\n输入的值 ") + it->second.typedText;
}

void CDZForm::ShowCommittedValue(CGridCtrl* grid, int row, int column) {
    const auto it = m_shownNumbers.find({grid, row, column});
    if (!grid || it == m_shownNumbers.end()) return;
    ShownNumber& shown = it->second;
    const std::string typed = grid->GetItemText(row, column);
    const auto show = [&](const std::string& text, float value, const std::string& typedText) {
        grid->Model()->SetText(row, column, text);
        // The editor opens with what was typed, so that committing it unchanged changes nothing.
        grid->Model()->SetEditText(row, column, typedText == text ? std::string() : typedText);
        grid->Model()->SetStoredValue(row, column, value);
        if (shown.lastText != text || !SameBits(shown.last, value) || shown.typedText != typedText) ++m_shownRevision;
        shown.lastText = text;
        shown.last = value;
        shown.typedText = typedText;
    };
    // Committed unchanged, a filled text stands for its stored number; the file's text typed
    // over a typed number brings the file's number back.
    if (typed == shown.lastText && shown.typedText.empty()) {
    } else if (typed == shown.firstText) {
        show(shown.firstText, shown.first, std::string());
    } else if (const std::optional<double> number = ReadNumber(typed);
               number && std::isfinite(static_cast<float>(*number))) {
        // (A number beyond a float's range stays as typed: the save names it in its refusal.)
        const std::string text = ValueText(row, column, static_cast<float>(*number));
        if (!text.empty()) show(text, static_cast<float>(*number), typed);
    }
    SetModifiedMark(grid, row, column, shown);
}

std::optional<double> CDZForm::CellNumber(const CGridCtrl* grid, int row, int column) const {
    const std::string text = grid ? grid->GetItemText(row, column) : std::string();
    const auto it = m_shownNumbers.find({grid, row, column});
    if (it != m_shownNumbers.end()) {
        const ShownNumber& shown = it->second;
        // A stored number that is not finite is shown as a text that reads as something else:
        // the text decides, as for an edit.
        // A typed number shown formatted is read as typed (to the double, as for the
        // minimum's check), not as the float kept with it.
        if (text == shown.lastText && !shown.typedText.empty()) return ReadNumber(shown.typedText);
        if (text == shown.lastText && std::isfinite(shown.last)) return shown.last;
        if (text == shown.firstText && std::isfinite(shown.first)) return shown.first;
    }
    // Only a page leaves a value cell empty (an empty entry brings back the initial text): 0.
    if (text.empty()) return 0.0;
    return ReadNumber(text);
}

PageState CDZForm::CaptureState() const {
    PageState state;
    const CGridCtrl* grid = m_grid;
    if (!grid) return state;
    state.rows = grid->GetRowCount();
    state.columns = grid->GetColumnCount();
    state.cells.reserve(std::size_t(state.rows) * std::size_t(state.columns));
    const GridModel* model = grid->Model();
    for (int r = 0; r < state.rows; ++r)
        for (int c = 0; c < state.columns; ++c)
            if (const qb3fdz::grid::GridCell* cell = model->Cell(r, c))
                state.cells.push_back({cell->text, cell->image, cell->listIndex, cell->modified});
    state.shown = CaptureShown();
    return state;
}

std::map<std::pair<int, int>, PageState::ShownNumber> CDZForm::CaptureShown() const {
    std::map<std::pair<int, int>, ShownNumber> shown;
    for (const auto& [key, number] : m_shownNumbers)
        if (std::get<0>(key) == m_grid) shown[{std::get<1>(key), std::get<2>(key)}] = number;
    return shown;
}

std::shared_ptr<const PageState> CDZForm::SharedState() const {
    const std::pair<quint64, quint64> revision{m_grid ? m_grid->Model()->Revision() : 0, m_shownRevision};
    if (!m_sharedState || revision != m_sharedRevision) {
        m_sharedState = std::make_shared<const PageState>(CaptureState());
        m_sharedRevision = revision;
    }
    return m_sharedState;
}

void CDZForm::RestoreState(const PageState& state) {
    CGridCtrl* grid = m_grid;
    if (!grid || state.rows != grid->GetRowCount() || state.columns != grid->GetColumnCount()) return;
    if (state.cells.size() != std::size_t(state.rows) * std::size_t(state.columns)) return;
    GridBatch batch(grid->Model());
    std::size_t i = 0;
    for (int r = 0; r < state.rows; ++r) {
        for (int c = 0; c < state.columns; ++c, ++i) {
            const PageState::Cell& cell = state.cells[i];
            if (grid->GetItemText(r, c) != cell.text) grid->Model()->SetText(r, c, cell.text);
            if (grid->GetItemImage(r, c) != cell.image) grid->Model()->SetImage(r, c, cell.image);
            if (grid->GetItemListIndex(r, c) != cell.listIndex) grid->Model()->SetListIndex(r, c, cell.listIndex);
            if (grid->IsItemModified(r, c) != cell.modified) grid->Model()->SetFlag(r, c, qb3fdz::grid::ModifiedRole, cell.modified);
        }
    }
    if (CaptureShown() != state.shown) {
        for (auto it = m_shownNumbers.begin(); it != m_shownNumbers.end();)
            it = std::get<0>(it->first) == grid ? m_shownNumbers.erase(it) : std::next(it);
        for (const auto& [key, shown] : state.shown) m_shownNumbers[{grid, key.first, key.second}] = shown;
        ++m_shownRevision;
    }
    // The editor of a typed number shown rounded opens with what was typed, as at its commit.
    for (const auto& [key, shown] : state.shown)
        grid->Model()->SetEditText(key.first, key.second,
                                   !shown.typedText.empty() && shown.typedText != shown.lastText &&
                                           grid->GetItemText(key.first, key.second) == shown.lastText
                                       ? shown.typedText
                                       : std::string());
    for (const auto& [key, colour] : m_validColours)
        if (std::get<0>(key) == grid) ShowRefusal(grid, std::get<1>(key), std::get<2>(key));
    OnStateRestored();
    grid->Redraw();
}

std::string CDZForm::RowName(int row) const {
    if (!m_grid || !m_grid->IsValid(row, 0)) return {};
    // The row's first cell without the number in front (" 1: Ⅰ母Ua" is "Ⅰ母Ua").
    std::string item = m_grid->GetItemText(row, 0);
    const std::size_t colon = item.find(':');
    // Only a colon among the first four bytes ends a row number; a later one belongs to the name.
    // In " 1: X" it stands at 2, three bytes go, and the trim below leaves "X".
    if (colon != std::string::npos && colon < 4) item.erase(0, colon + 1);
    // For a text of spaces only the search gives npos, and the minimum turns that into erasing
    // everything.
    item.erase(0, std::min(item.find_first_not_of(' '), item.size()));
    return item;
}

std::string CDZForm::ColumnName(int column) const {
    if (!m_grid || !m_grid->IsValid(0, column)) return {};
    // The column's header, or for a switch or unit column the criterion left of it.
    for (int c = column; c >= m_grid->GetFixedColumnCount(); --c) {
        const std::string header = m_grid->GetItemText(0, c);
        // Empty headers and the unit header are passed over, so the search moves left to the
        // criterion. It stops at the fixed columns, and a column among them gets an empty name.
        if (!header.empty() && header != GBK("量纲")) return header;
    }
    return {};
}

std::string CDZForm::CellName(int row, int column) const {
    const std::string item = RowName(row), criterion = ColumnName(column);
    return criterion.empty() ? item : item + " " + criterion;
}

// The value is left untouched when the result is false.
bool CDZForm::FirstNumber(const CGridCtrl* grid, int row, int column, float& value) const {
    const auto it = m_shownNumbers.find({grid, row, column});
    if (it == m_shownNumbers.end()) return false;
    value = it->second.first;
    return true;
}

std::string CDZForm::CellToolTip(int, int) const { return {}; }

const std::string& CDZForm::SwitchToolTip() { return GBK("单击或按空格键：投入或退出"); }

std::optional<double> CDZForm::ReadNumber(const std::string& text) { return qb3fdz::ReadTypedNumber(text); }

// ==================================================================== CDZFormEx

CDZFormEx::CDZFormEx(QWidget* parent) : CDZForm(604, parent) {
    m_grid2 = new CGridCtrl(this);
    m_grid2->setObjectName("grid6236");
}

CDZFormEx::~CDZFormEx() = default;

void CDZFormEx::OnInitialUpdate(qb3fdz::pages::PageHost* doc) {
    // The base call comes first: it binds the document, which SetUpGrid needs for the second
    // grid's images.
    CDZForm::OnInitialUpdate(doc);
    SetUpGrid(m_grid2);
}

void CDZFormEx::OnUpdate() {
    if (!m_pFile || !m_pFile->FDZFile()) return;
    GridBatch batch(m_grid ? m_grid->Model() : nullptr);   // the build and the fill announced once
    // Each grid has its own model and so needs its own batch.
    GridBatch batch2(m_grid2 ? m_grid2->Model() : nullptr);
    BuildSecondTable();
    FillSecondTable();
    BuildTable();
    FillValues();
    ApplyToolTips();
}

void CDZFormEx::Layout() {
    if (!m_grid) return;
    const int half = width() / 2;
    if (m_grid2) m_grid2->setGeometry(0, 0, half, height());
    // The settings table takes the odd pixel: a width of 801 splits into 400 and 401.
    m_grid->setGeometry(half, 0, width() - half, height());
}

void CDZFormEx::PostCheckMessage() {
    // The grid is still inside its edit notification: show the box once it has finished.
    QMetaObject::invokeMethod(
        this,
        [this] {
            qb3fdz::ui::MessageBox(m_checkMessage, std::string(),
                                   qb3fdz::ui::MB_OK | qb3fdz::ui::MB_ICONINFORMATION);
        },
        Qt::QueuedConnection);
}
