// CGridCtrl: the model of cells, a scrolling body view, a view of the fixed columns beside it
// (sharing the body's model and selection model) and two headers of the fixed rows above (over
// the scrolling columns and in the corner), laid over the body's margins and kept in step with
// its scrolling. The Impl decides what a click, a key or an end of edit means, whether it comes
// from a view, a header or a caller.
#include "grid/GridCtrl.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "grid/GridHeader.h"
#include "grid/GridModel.h"
#include "grid/GridView.h"
#include "ui/QtText.h"

using namespace qb3fdz::grid;

namespace {

constexpr int kDefaultRowHeight = 22;
constexpr int kDefaultColumnWidth = 64;

// Red sits in the lowest byte, then green, then blue: 0x00FF8000 gives red 0, green 128, blue 255.
// The top byte is ignored.
QColor ToColour(DWORD c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// The list getters return references, so they need lasting empty lists to refer to when the cell
// does not exist.
const std::vector<std::string> kNoTexts;
const std::vector<DWORD> kNoValues;

}  // namespace

// ====================================================================== Impl

class CGridCtrl::Impl : public GridHost {
public:
    Impl(CGridCtrl* owner, GridModel* cells);

    CGridCtrl* q;
    GridModel* model;
    GridView* body = nullptr;
    GridView* left = nullptr;
    GridHeader* top = nullptr;      // the fixed rows over the scrolling columns
    GridHeader* corner = nullptr;   // the fixed rows over the fixed columns

    std::vector<int> heights;
    std::vector<int> widths;

    // The focus cell is the body's current index. A model reset drops it silently; the grid
    // puts it back where the cell still exists, which is no move of the user's.
    bool restoringCurrent = false;
    // The grid is setting sizes and hidden columns itself: the headers' sectionResized is no
    // user's resize then.
    int applyingSizes = 0;

    // A QPointer, so it turns null by itself if Qt destroys the editor widget first.
    QPointer<QWidget> editor;
    int editRow = -1;
    int editColumn = -1;
    // The open editor handed its result to the model: the page hears of it once the editor
    // has closed, so that its notification may rebuild the table freely.
    bool editStored = false;

    // Set by the destructor; from then on, closing editors, resized viewports and changes of the
    // current cell have no effect on the page or the layout.
    bool shuttingDown = false;

    std::vector<GridView*> Views() const { return {body, left}; }
    std::vector<GridHeader*> Headers() const { return {top, corner}; }
    // The viewports of the views and headers: what the grid's background and repaints cover.
    std::vector<QWidget*> Viewports() const {
        return {body->viewport(), left->viewport(), top->viewport(), corner->viewport()};
    }
    int FixedRows() const { return model->FixedRows(); }
    int FixedColumns() const { return model->FixedColumns(); }
    int FixedHeight() const;
    int FixedWidth() const;

    // The focus cell (the body's current index), or (-1, -1).
    std::pair<int, int> Current() const;
    // After a change of the table's size or fixed counts: the focus cell it had before stays
    // when it is still a cell of the body, and goes otherwise.
    void AfterStructureChange(std::pair<int, int> before);
    void ApplyColumn(int column);
    void ApplyRow(int row);
    void PlaceFixedViews();
    void SyncScroll();
    void UpdateCell(int row, int column);
    void RedrawAll();

    void SetFocus(int row, int column);
    void Click(int row, int column, Qt::MouseButton button);
    bool Begin(int row, int column);
    void Finish(bool commit);
    void Commit(int row, int column, const std::string& gbk, int listIndex);

    // GridHost
    void CellPressed(GridView* view, const QModelIndex& index, Qt::MouseButton button) override;
    bool KeyPress(GridView* view, QKeyEvent* event) override;
    void ViewportResized(GridView* view) override;
    void EditorClosed(QWidget* editor, After after) override;
    // The next (step +1) or previous (-1) cell after (row, column), row by row, that takes an
    // input (an editor or a toggle) and is shown; false when there is none.
    bool NextInputCell(int& row, int& column, int step) const;
    void MoveAfterEdit(int row, int column, After after);
};

CGridCtrl::Impl::Impl(CGridCtrl* owner, GridModel* cells) : q(owner), model(cells) {
    body = new GridView(ViewRole::Body, this, q);
    left = new GridView(ViewRole::Left, this, body);
    top = new GridHeader(body);
    corner = new GridHeader(body);
    body->setModel(model);
    left->setModel(model);
    left->setSelectionModel(body->selectionModel());
    left->hide();
    for (GridHeader* header : Headers()) {
        header->setModel(model);
        header->hide();
        // A click on a fixed-row cell; a drag of a border is the header's resize.
        QObject::connect(header, &GridHeader::cellPressed, body,
                         [this](int row, int column, Qt::MouseButton button) { Click(row, column, button); });
        QObject::connect(header, &QHeaderView::sectionResized, body, [this](int column, int, int size) {
            if (applyingSizes == 0) q->SetColumnWidth(column, size);
        });
    }
    // The headers paint the fixed rows' cells: they follow the cells' changes.
    QObject::connect(model, &QAbstractItemModel::dataChanged, body,
                     [this](const QModelIndex& topLeft, const QModelIndex&) {
                         if (topLeft.row() >= FixedRows()) return;
                         for (GridHeader* header : Headers()) header->viewport()->update();
                     });

    auto* layout = new QVBoxLayout(q);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body);
    q->setFocusProxy(body);

    // The fixed rows and columns follow the body's scrolling, each in its one direction.
    QObject::connect(body->horizontalScrollBar(), &QScrollBar::valueChanged, top, &QHeaderView::setOffset);
    QObject::connect(body->verticalScrollBar(), &QScrollBar::valueChanged, left,
                     [this](int v) { left->verticalScrollBar()->setValue(v); });
    QObject::connect(left->verticalScrollBar(), &QScrollBar::rangeChanged, left, [this](int, int) { SyncScroll(); });
    QObject::connect(body->selectionModel(), &QItemSelectionModel::currentChanged, body,
                     [this](const QModelIndex& current, const QModelIndex&) {
                         if (restoringCurrent || shuttingDown) return;
                         emit q->focusCellChanged(current.isValid() ? current.row() : -1,
                                                  current.isValid() ? current.column() : -1);
                     });
    GridDelegate* delegate = body->Delegate();
    QObject::connect(delegate, &GridDelegate::editorOpened, body, [this](QWidget* opened, const QModelIndex& index) {
        editor = opened;
        editRow = index.row();
        editColumn = index.column();
        editStored = false;
    });
    QObject::connect(delegate, &GridDelegate::listChosen, body, [this](QWidget* chosen) {
        if (chosen && chosen == editor) Finish(true);
    });
    QObject::connect(model, &GridModel::cellEdited, body,
                     [this](int row, int column, const std::string&, const std::string&, int, int) {
                         if (editor && row == editRow && column == editColumn) editStored = true;
                     });
}

// Bounded by the vector as well as by the fixed count, since the two can differ for a moment while
// the table is being resized. Hidden rows add 0: heights 22, 0, 22 with three fixed rows give 44.
int CGridCtrl::Impl::FixedHeight() const {
    int h = 0;
    for (int r = 0; r < FixedRows() && r < int(heights.size()); ++r) h += heights[std::size_t(r)];
    return h;
}

int CGridCtrl::Impl::FixedWidth() const {
    int w = 0;
    for (int c = 0; c < FixedColumns() && c < int(widths.size()); ++c) w += widths[std::size_t(c)];
    return w;
}

void CGridCtrl::Impl::ApplyColumn(int c) {
    ++applyingSizes;
    const int w = widths[std::size_t(c)];
    const bool fixed = c < FixedColumns();
    const std::pair<QHeaderView*, bool> columns[] = {
        {body->horizontalHeader(), !fixed}, {left->horizontalHeader(), fixed}, {top, !fixed}, {corner, fixed}};
    for (const auto& [header, shownHere] : columns) {
        const bool hidden = w <= 0 || !shownHere;
        if (w > 0 && header->sectionSize(c) != w) header->resizeSection(c, w);
        if (header->isSectionHidden(c) != hidden) header->setSectionHidden(c, hidden);
    }
    --applyingSizes;
}

void CGridCtrl::Impl::ApplyRow(int r) {
    // The fixed rows are the headers' (PlaceFixedViews gives them their heights).
    const int h = heights[std::size_t(r)];
    const bool hidden = h <= 0 || r < FixedRows();
    for (GridView* view : Views()) {
        QHeaderView* header = view->verticalHeader();
        if (h > 0 && header->sectionSize(r) != h) header->resizeSection(r, h);
        if (header->isSectionHidden(r) != hidden) header->setSectionHidden(r, hidden);
    }
}

void CGridCtrl::Impl::PlaceFixedViews() {
    const int h = FixedHeight();
    const int w = FixedWidth();
    if (body->Margins() != QMargins(w, h, 0, 0)) body->SetMargins(w, h);
    const QRect vp = body->viewport()->geometry();
    const std::size_t fixedRows = std::min(std::size_t(FixedRows()), heights.size());
    const std::vector<int> fixedHeights(heights.begin(), heights.begin() + std::ptrdiff_t(fixedRows));
    for (GridHeader* header : Headers()) header->SetRowHeights(fixedHeights);
    top->setGeometry(vp.x(), vp.y() - h, vp.width(), h);
    left->setGeometry(vp.x() - w, vp.y(), w, vp.height());
    corner->setGeometry(vp.x() - w, vp.y() - h, w, h);
    top->setVisible(h > 0);
    left->setVisible(w > 0);
    corner->setVisible(h > 0 && w > 0);
    SyncScroll();
}

void CGridCtrl::Impl::SyncScroll() {
    top->setOffset(body->horizontalScrollBar()->value());
    corner->setOffset(0);
    left->verticalScrollBar()->setValue(body->verticalScrollBar()->value());
    left->horizontalScrollBar()->setValue(0);
}

std::pair<int, int> CGridCtrl::Impl::Current() const {
    const QModelIndex current = body ? body->currentIndex() : QModelIndex();
    return current.isValid() ? std::pair(current.row(), current.column()) : std::pair(-1, -1);
}

void CGridCtrl::Impl::AfterStructureChange(std::pair<int, int> before) {
    for (int c = 0; c < int(widths.size()); ++c) ApplyColumn(c);
    for (int r = 0; r < int(heights.size()); ++r) ApplyRow(r);
    PlaceFixedViews();
    // A focus cell that no longer exists or became fixed is dropped; otherwise the body's
    // current cell (lost when the model was reset) is set again.
    const auto [row, column] = before;
    if (row >= 0 && (!model->Valid(row, column) || model->IsFixed(row, column))) {
        if (Current().first >= 0) body->selectionModel()->clear();   // announces the move
        else emit q->focusCellChanged(-1, -1);   // the reset took it away unannounced
    } else if (row >= 0 && Current() != before) {
        restoringCurrent = true;
        body->selectionModel()->setCurrentIndex(model->index(row, column), QItemSelectionModel::ClearAndSelect);
        restoringCurrent = false;
    }
    RedrawAll();
}

void CGridCtrl::Impl::UpdateCell(int row, int column) {
    if (!model->Valid(row, column)) return;
    const bool fixedColumn = column < FixedColumns();
    if (row < FixedRows()) (fixedColumn ? corner : top)->UpdateCell(row, column);
    else (fixedColumn ? left : body)->update(model->index(row, column));
}

void CGridCtrl::Impl::RedrawAll() {
    for (QWidget* viewport : Viewports()) viewport->update();
}

void CGridCtrl::Impl::SetFocus(int row, int column) {
    if (!model->Valid(row, column) || model->IsFixed(row, column)) row = column = -1;
    if (std::pair(row, column) == Current()) return;
    // The selection model announces the move (focusCellChanged) and the view repaints both cells.
    // The current cell is the one selected (a click on it opens its editor).
    if (row >= 0)
        body->selectionModel()->setCurrentIndex(model->index(row, column), QItemSelectionModel::ClearAndSelect);
    else
        body->selectionModel()->clear();
}

void CGridCtrl::Impl::Click(int row, int column, Qt::MouseButton button) {
    if (!model->Valid(row, column)) return;
    // The row test comes first, so a corner cell counts as a fixed row. With one fixed row and one
    // fixed column, (0, 0) is CLICK_FIXED_ROW, (3, 0) CLICK_FIXED_COLUMN and (3, 2) CLICK_CELL.
    const int where = row < FixedRows() ? CLICK_FIXED_ROW : column < FixedColumns() ? CLICK_FIXED_COLUMN : CLICK_CELL;
    // An edit of another cell is stored before the click takes effect. A click on the edited cell
    // itself leaves its editor open.
    if (editor && !(row == editRow && column == editColumn)) Finish(true);
    // Checked again because the end of the edit may have shrunk the table. The click is still
    // reported below, with the kind determined beforehand.
    if (where == CLICK_CELL && model->Valid(row, column)) {
        SetFocus(row, column);
        if (button == Qt::LeftButton) model->ToggleCell(row, column);
    }
    emit q->columnClicked(row, column, int(button), where);
}

bool CGridCtrl::Impl::Begin(int row, int column) {
    // A lambda because the question is asked again after an earlier edit has ended. Its Valid test
    // also guards the indexing of heights and widths below.
    const auto editable = [&] { return model->Valid(row, column) && model->index(row, column).data(EditableRole).toBool(); };
    if (!editable()) return false;
    if (heights[std::size_t(row)] <= 0 || widths[std::size_t(column)] <= 0) return false;   // hidden
    if (editor) {
        // Asking for the cell already being edited is a success and keeps what has been typed.
        if (row == editRow && column == editColumn) return true;
        Finish(true);
        if (!editable()) return false;   // the end of that edit may have changed the table
    }
    SetFocus(row, column);
    const QModelIndex index = model->index(row, column);
    body->scrollTo(index);
    body->OpenEditor(index);
    // OpenEditor's own outcome is not used: `editor` is set by the editorOpened handler, so null
    // means that no editor appeared.
    return editor != nullptr;
}

// With commit the editor's value goes to the model, without it the value is discarded. The normal
// way out leads through EditorClosed, which clears the edit state and reports a stored result.
void CGridCtrl::Impl::Finish(bool commit) {
    if (!editor) return;
    body->Delegate()->Finish(editor, commit);
    if (editor) {
        // The view did not know the editor (it cannot happen through its own path); drop it.
        QWidget* stale = editor;
        // Cleared before the deletion, so nothing that runs until Qt deletes the widget takes it
        // for an open editor.
        editor = nullptr;
        editRow = editColumn = -1;
        editStored = false;
        stale->deleteLater();
    }
}

void CGridCtrl::Impl::Commit(int row, int column, const std::string& gbk, int listIndex) {
    if (!model->Valid(row, column)) return;
    // The order matters: were the editor still open during EditCell, cellEdited would set
    // editStored, and closing it later would emit editEnded a second time.
    if (editor && row == editRow && column == editColumn) Finish(false);   // this result replaces the editor's
    // Closing the editor can run other code, so the cell is checked again before it is written.
    if (!model->Valid(row, column)) return;
    model->EditCell(row, column, gbk, listIndex);
    emit q->editEnded(row, column);
}

void CGridCtrl::Impl::CellPressed(GridView* view, const QModelIndex& index, Qt::MouseButton button) {
    if (view != body) {
        Click(index.row(), index.column(), button);
        return;
    }
    // The body has made the cell current and toggled a switch; the click is the page's to hear.
    const int where = index.row() < FixedRows() ? CLICK_FIXED_ROW : index.column() < FixedColumns() ? CLICK_FIXED_COLUMN : CLICK_CELL;
    emit q->columnClicked(index.row(), index.column(), int(button), where);
}

bool CGridCtrl::Impl::KeyPress(GridView* view, QKeyEvent* event) {
    if (view != body || editor) return false;
    const auto [currentRow, currentColumn] = Current();
    const GridCell* cell = model->Cell(currentRow, currentColumn);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (cell) Begin(currentRow, currentColumn);
        event->accept();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Tab goes to the next cell that takes an input, Shift+Tab to the one before.
        if (event->modifiers() & ~Qt::ShiftModifier) return false;
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        int r = currentRow < 0 ? FixedRows() : currentRow, c = currentRow < 0 ? FixedColumns() - 1 : currentColumn;
        if (!NextInputCell(r, c, back ? -1 : +1)) return false;
        SetFocus(r, c);
        body->scrollTo(model->index(r, c));
        event->accept();
        return true;
    }
    default:
        return false;
    }
}

void CGridCtrl::Impl::ViewportResized(GridView* view) {
    // Only the body counts: PlaceFixedViews itself resizes the other views, and answering their
    // resizes would lead back into it.
    if (view == body && !shuttingDown) PlaceFixedViews();
}

void CGridCtrl::Impl::EditorClosed(QWidget* closed, After after) {
    if (closed != editor && editor) return;
    const bool stored = editStored;
    const int row = editRow, column = editColumn;
    editor = nullptr;
    editRow = editColumn = -1;
    editStored = false;
    if (shuttingDown) return;
    if (stored) emit q->editEnded(row, column);
    // As in a spreadsheet; the page's handler may have rebuilt the table meanwhile.
    if (!editor && model->Valid(row, column)) MoveAfterEdit(row, column, after);
}

bool CGridCtrl::Impl::NextInputCell(int& row, int& column, int step) const {
    const int columns = model->Columns();
    const int first = FixedRows() * columns, last = model->Rows() * columns;
    for (int i = row * columns + column + step; i >= first && i < last; i += step) {
        const int r = i / columns, c = i % columns;
        if (c < FixedColumns() || std::size_t(r) >= heights.size() || std::size_t(c) >= widths.size() ||
            heights[std::size_t(r)] <= 0 || widths[std::size_t(c)] <= 0)
            continue;
        const GridCell* cell = model->Cell(r, c);
        if (cell && (cell->Editable() || (cell->kind == INPUT_TOGGLE && (cell->image == IMG_ON || cell->image == IMG_OFF)))) {
            row = r;
            column = c;
            return true;
        }
    }
    return false;
}

void CGridCtrl::Impl::MoveAfterEdit(int row, int column, After after) {
    int r = row, c = column;
    if (after == After::Down) {
        if (row + 1 >= model->Rows()) return;
        r = row + 1;
    } else if (after == After::Next || after == After::Previous) {
        if (!NextInputCell(r, c, after == After::Next ? +1 : -1)) return;
    } else {
        return;
    }
    SetFocus(r, c);
    body->scrollTo(model->index(r, c));
}

// ====================================================================== CGridCtrl

CGridCtrl::CGridCtrl(QWidget* parent)
    : QWidget(parent), m_model(std::make_unique<GridModel>()), m_impl(std::make_unique<Impl>(this, m_model.get())) {
    SetBkColour(RGBColour(255, 255, 255));
}

CGridCtrl::~CGridCtrl() {
    // The views go before the model and the Impl they call into; an open editor hands
    // nothing more to the model.
    m_impl->shuttingDown = true;
    m_impl->body->Delegate()->StopEditing();
    delete m_impl->body;
    m_impl->body = m_impl->left = nullptr;
    m_impl->top = m_impl->corner = nullptr;
}

// ------------------------------------------------------------------ dimensions

void CGridCtrl::SetRowCount(int rows) {
    Impl& d = *m_impl;
    rows = std::max(rows, 0);
    if (rows == m_model->Rows()) return;
    d.Finish(false);   // the table changes under the editor
    const std::pair<int, int> focus = d.Current();
    ++d.applyingSizes;   // the headers start again with the model
    m_model->Resize(rows, m_model->Columns());
    --d.applyingSizes;
    d.heights.resize(std::size_t(rows), kDefaultRowHeight);
    d.AfterStructureChange(focus);
}

int CGridCtrl::GetRowCount() const { return m_model->Rows(); }

void CGridCtrl::SetColumnCount(int columns) {
    Impl& d = *m_impl;
    columns = std::max(columns, 0);
    if (columns == m_model->Columns()) return;
    d.Finish(false);
    const std::pair<int, int> focus = d.Current();
    ++d.applyingSizes;
    m_model->Resize(m_model->Rows(), columns);
    --d.applyingSizes;
    d.widths.resize(std::size_t(columns), kDefaultColumnWidth);
    d.AfterStructureChange(focus);
}

int CGridCtrl::GetColumnCount() const { return m_model->Columns(); }

void CGridCtrl::SetFixedRowCount(int rows) {
    rows = std::max(rows, 0);
    if (rows > GetRowCount()) SetRowCount(rows);
    if (rows == m_model->FixedRows()) return;
    m_impl->Finish(false);
    const std::pair<int, int> focus = m_impl->Current();
    m_model->SetFixed(rows, m_model->FixedColumns());
    m_impl->AfterStructureChange(focus);
}

int CGridCtrl::GetFixedRowCount() const { return m_model->FixedRows(); }

void CGridCtrl::SetFixedColumnCount(int columns) {
    columns = std::max(columns, 0);
    if (columns > GetColumnCount()) SetColumnCount(columns);
    if (columns == m_model->FixedColumns()) return;
    m_impl->Finish(false);
    const std::pair<int, int> focus = m_impl->Current();
    m_model->SetFixed(m_model->FixedRows(), columns);
    m_impl->AfterStructureChange(focus);
}

int CGridCtrl::GetFixedColumnCount() const { return m_model->FixedColumns(); }

void CGridCtrl::SetColumnWidth(int column, int pixels) {
    Impl& d = *m_impl;
    if (column < 0 || column >= GetColumnCount()) return;
    // A width of 0 or less hides the column; setting a positive width shows it again.
    pixels = std::max(pixels, 0);
    if (d.widths[std::size_t(column)] == pixels) return;
    d.widths[std::size_t(column)] = pixels;
    d.ApplyColumn(column);
    // Only fixed columns affect the body's margins; other widths change nothing outside the views'
    // own headers.
    if (column < GetFixedColumnCount()) d.PlaceFixedViews();
}

int CGridCtrl::GetColumnWidth(int column) const {
    return column >= 0 && column < GetColumnCount() ? m_impl->widths[std::size_t(column)] : 0;
}

void CGridCtrl::SetRowHeight(int row, int pixels) {
    Impl& d = *m_impl;
    if (row < 0 || row >= GetRowCount()) return;
    pixels = std::max(pixels, 0);
    if (d.heights[std::size_t(row)] == pixels) return;
    // An editor cannot stay open over a row that disappears, so its edit is cancelled before the
    // row is hidden.
    if (pixels == 0 && d.editor && d.editRow == row) d.Finish(false);
    d.heights[std::size_t(row)] = pixels;
    d.ApplyRow(row);
    // A fixed row's height is part of the top margin, so the views have to be placed again.
    if (row < GetFixedRowCount()) d.PlaceFixedViews();
}

int CGridCtrl::GetRowHeight(int row) const {
    return row >= 0 && row < GetRowCount() ? m_impl->heights[std::size_t(row)] : 0;
}

bool CGridCtrl::IsValid(int row, int column) const { return m_model->Valid(row, column); }

// ------------------------------------------------------------------ cells

std::string CGridCtrl::GetItemText(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->text : std::string();
}

UINT CGridCtrl::GetItemFormat(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->format : FMT_DEFAULT;
}

int CGridCtrl::GetItemImage(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->image : IMG_NONE;
}

DWORD CGridCtrl::GetItemBkColour(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->bk : COLOUR_DEFAULT;
}

DWORD CGridCtrl::GetItemFgColour(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->fg : COLOUR_DEFAULT;
}

int CGridCtrl::GetItemInputKind(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->kind : INPUT_NONE;
}

// The reference points into the cell, so copy the list before changing the cell or the size of the
// table.
const std::vector<std::string>& CGridCtrl::GetItemListTexts(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->listTexts : kNoTexts;
}

const std::vector<DWORD>& CGridCtrl::GetItemListValues(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->listValues : kNoValues;
}

int CGridCtrl::GetItemListIndex(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->listIndex : -1;
}

std::string CGridCtrl::GetItemInitText(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->initText : std::string();
}

// Tells an initial text that is set but empty from none at all, which GetItemInitText cannot do.
bool CGridCtrl::HasItemInitText(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell && cell->hasInit;
}

bool CGridCtrl::IsItemModified(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell && cell->modified;
}

// ------------------------------------------------------------------ appearance

void CGridCtrl::SetImageList(const std::vector<QPixmap>* images) { m_model->SetImageList(images); }

void CGridCtrl::SetGridFont(const QFont& font) {
    setFont(font);
    for (GridView* view : m_impl->Views()) view->setFont(font);
    for (GridHeader* header : m_impl->Headers()) header->setFont(font);
    Redraw();
}

namespace {

// The model takes its colours as one set, so the set is read, one member replaced through the
// pointer to member, and the whole handed back; the other colours stay as they were.
template <class Field>
void SetColour(GridModel& model, Field field, DWORD colour) {
    GridColours colours = model.Colours();
    colours.*field = ToColour(colour);
    model.SetColours(colours);
}

}  // namespace

void CGridCtrl::SetTextColour(DWORD colour) { SetColour(*m_model, &GridColours::text, colour); }

void CGridCtrl::SetTextBkColour(DWORD colour) { SetColour(*m_model, &GridColours::textBk, colour); }

void CGridCtrl::SetBkColour(DWORD colour) {
    const QColor c = ToColour(colour);
    for (QWidget* viewport : m_impl->Viewports()) {
        QPalette palette = viewport->palette();
        palette.setColor(QPalette::Base, c);
        palette.setColor(QPalette::Window, c);
        viewport->setPalette(palette);
        viewport->setAutoFillBackground(true);
    }
    Redraw();
}

void CGridCtrl::SetFixedTextColour(DWORD colour) { SetColour(*m_model, &GridColours::fixedText, colour); }

void CGridCtrl::SetFixedBkColour(DWORD colour) { SetColour(*m_model, &GridColours::fixedBk, colour); }

void CGridCtrl::SetGridLineColour(DWORD colour) {
    for (GridView* view : m_impl->Views()) view->Delegate()->SetGridLineColour(ToColour(colour));
    for (GridHeader* header : m_impl->Headers()) header->Delegate()->SetGridLineColour(ToColour(colour));
    Redraw();
}

void CGridCtrl::SetColumnResize(bool allow) {
    for (GridHeader* header : m_impl->Headers()) header->SetResizable(allow);
}

void CGridCtrl::Redraw() { m_impl->RedrawAll(); }

void CGridCtrl::RedrawCell(int row, int column) { m_impl->UpdateCell(row, column); }

// ------------------------------------------------------------- focus and edits

void CGridCtrl::SetFocusCell(int row, int column) { m_impl->SetFocus(row, column); }

void CGridCtrl::EnsureFocusCell() {
    if (m_impl->Current().first >= 0) return;
    int row = m_model->FixedRows(), column = m_model->FixedColumns() - 1;
    if (m_impl->NextInputCell(row, column, +1)) m_impl->SetFocus(row, column);
}

int CGridCtrl::GetFocusRow() const { return m_impl->Current().first; }

int CGridCtrl::GetFocusColumn() const { return m_impl->Current().second; }

// Takes the same path as a mouse click but arms no press, so it does not open an editor by itself.
void CGridCtrl::ClickCell(int row, int column, Qt::MouseButton button) { m_impl->Click(row, column, button); }

bool CGridCtrl::BeginEdit(int row, int column) { return m_impl->Begin(row, column); }

bool CGridCtrl::IsEditing() const { return m_impl->editor != nullptr; }

// Changes only what the open editor shows; the model gets it when the edit is committed. Without
// an editor both casts give null and nothing happens.
void CGridCtrl::SetEditText(const std::string& gbk) {
    QWidget* editor = m_impl->editor;
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(qb3fdz::ToQt(gbk));
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const QString text = qb3fdz::ToQt(gbk);
        if (combo->isEditable()) {
            combo->setEditText(text);
        } else if (const int index = combo->findText(text, Qt::MatchExactly); index >= 0) {
            combo->setCurrentIndex(index);
        }
    }
}

void CGridCtrl::SelectListEntry(int index) {
    auto* combo = qobject_cast<QComboBox*>(m_impl->editor.data());
    if (!combo || index < 0 || index >= combo->count()) return;
    combo->setCurrentIndex(index);
    // Selecting an entry from code is not a choice by the user in Qt's terms, so the edit is
    // committed explicitly.
    m_impl->Finish(true);
}

// Ends the edit by storing it, not by cancelling; without an open editor it does nothing.
void CGridCtrl::EndEdit() { m_impl->Finish(true); }

void CGridCtrl::CommitEdit(int row, int column, const std::string& gbk, int listIndex) {
    m_impl->Commit(row, column, gbk, listIndex);
}

// The body stays owned by the control and is deleted with it, so callers must not delete or
// outlive it.
QWidget* CGridCtrl::View() const { return m_impl->body; }
