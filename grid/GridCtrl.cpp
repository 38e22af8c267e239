// CGridCtrl: the model of cells, a scrolling body view, and three views of the fixed cells laid
// over the body's margins (fixed rows above, fixed columns beside, the corner), kept in step
// with the body's scrolling. Every user action runs through the Impl, whether it comes from
// the mouse, the keyboard or a caller.
#include "grid/GridCtrl.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "grid/GridModel.h"
#include "grid/GridView.h"
#include "ui/QtText.h"

using namespace qb3fdz::grid;

namespace {

constexpr int kDefaultRowHeight = 22;
constexpr int kDefaultColumnWidth = 64;
constexpr int kResizeSlop = 3;       // pixels either side of a border where a drag resizes
constexpr int kMinDraggedSize = 4;   // a mouse resize never hides a row or column

QColor ToColour(DWORD c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

const std::vector<std::string> kNoTexts;
const std::vector<DWORD> kNoValues;

}  // namespace

// ====================================================================== Impl

class CGridCtrl::Impl : public GridHost {
public:
    Impl(CGridCtrl* owner, GridModel* cells);

    CGridCtrl* q;
    GridModel* model;
    GridLook look;
    GridView* body = nullptr;
    GridView* top = nullptr;
    GridView* left = nullptr;
    GridView* corner = nullptr;

    std::vector<int> heights;
    std::vector<int> widths;
    int fixedRows = 0;
    int fixedColumns = 0;
    bool rowResize = true;
    bool columnResize = true;
    bool headerSort = false;
    bool selection = true;
    bool dragAndDrop = false;
    int sortColumn = -1;
    bool sortAscending = true;

    int focusRow = -1;
    int focusColumn = -1;
    bool applyingFocus = false;

    QPointer<QWidget> editor;
    int editRow = -1;
    int editColumn = -1;
    struct Pending {
        bool has = false;
        int row = -1, column = -1;
        std::string text;
        int index = -1;
    } pending;

    // A mouse resize in progress.
    enum class Drag { None, Column, Row } drag = Drag::None;
    GridView* dragView = nullptr;
    int dragIndex = -1;
    int dragOrigin = 0;
    int dragStartSize = 0;
    // A left press on the focus cell, which opens its editor on release.
    int pressRow = -1;
    int pressColumn = -1;

    bool shuttingDown = false;

    std::vector<GridView*> Views() const { return {body, top, left, corner}; }
    bool IsFixed(int row, int column) const { return row < fixedRows || column < fixedColumns; }
    int FixedHeight() const;
    int FixedWidth() const;

    void AfterStructureChange();
    void ApplyColumn(int column);
    void ApplyRow(int row);
    void ApplySizes();
    void PlaceFixedViews();
    void SyncScroll();
    void UpdateCell(int row, int column);
    void RedrawAll();

    void SetFocus(int row, int column);
    void Click(int row, int column, Qt::MouseButton button);
    void Toggle(int row, int column);
    void Sort(int column);
    bool Begin(int row, int column);
    void Finish(bool commit);
    void Commit(int row, int column, const std::string& gbk, int listIndex);

    int ColumnBorderAt(GridView* view, int x) const;
    int RowBorderAt(GridView* view, int y) const;
    bool StartResize(GridView* view, const QPoint& pos);

    // GridHost
    void MousePress(GridView* view, QMouseEvent* event) override;
    void MouseDoubleClick(GridView* view, QMouseEvent* event) override;
    void MouseMove(GridView* view, QMouseEvent* event) override;
    void MouseRelease(GridView* view, QMouseEvent* event) override;
    bool KeyPress(GridView* view, QKeyEvent* event) override;
    void Wheel(GridView* view, QWheelEvent* event) override;
    void ViewportResized(GridView* view) override;
    void EditorOpened(QWidget* editor, int row, int column) override;
    void EditorResult(int row, int column, const std::string& gbk, int listIndex) override;
    void EditorClosed(QWidget* editor) override;
    void ListChosen(QWidget* editor) override;
};

CGridCtrl::Impl::Impl(CGridCtrl* owner, GridModel* cells) : q(owner), model(cells) {
    look.model = model;
    body = new GridView(ViewRole::Body, this, q);
    top = new GridView(ViewRole::Top, this, body);
    left = new GridView(ViewRole::Left, this, body);
    corner = new GridView(ViewRole::Corner, this, body);
    for (GridView* view : Views()) {
        view->setModel(model);
        view->SetDelegate(new GridDelegate(&look, this, view == body, view));
    }
    top->hide();
    left->hide();
    corner->hide();

    auto* layout = new QVBoxLayout(q);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body);
    q->setFocusProxy(body);

    // The fixed views follow the body's scrolling, each in its one direction.
    QObject::connect(body->horizontalScrollBar(), &QScrollBar::valueChanged, top,
                     [this](int v) { top->horizontalScrollBar()->setValue(v); });
    QObject::connect(body->verticalScrollBar(), &QScrollBar::valueChanged, left,
                     [this](int v) { left->verticalScrollBar()->setValue(v); });
    QObject::connect(top->horizontalScrollBar(), &QScrollBar::rangeChanged, top, [this](int, int) { SyncScroll(); });
    QObject::connect(left->verticalScrollBar(), &QScrollBar::rangeChanged, left, [this](int, int) { SyncScroll(); });
    QObject::connect(body->selectionModel(), &QItemSelectionModel::currentChanged, body,
                     [this](const QModelIndex& current, const QModelIndex&) {
                         if (applyingFocus || shuttingDown) return;
                         if (current.isValid()) SetFocus(current.row(), current.column());
                     });
    QObject::connect(model, &GridModel::textDropped, body, [this](int row, int column, const QString& text) {
        Commit(row, column, qb3fdz::FromQt(text), -1);
    });
}

int CGridCtrl::Impl::FixedHeight() const {
    int h = 0;
    for (int r = 0; r < fixedRows && r < int(heights.size()); ++r) h += heights[std::size_t(r)];
    return h;
}

int CGridCtrl::Impl::FixedWidth() const {
    int w = 0;
    for (int c = 0; c < fixedColumns && c < int(widths.size()); ++c) w += widths[std::size_t(c)];
    return w;
}

void CGridCtrl::Impl::ApplyColumn(int c) {
    const int w = widths[std::size_t(c)];
    const bool fixed = c < fixedColumns;
    for (GridView* view : Views()) {
        const bool shownHere = (view == left || view == corner) ? fixed : !fixed;
        const bool hidden = w <= 0 || !shownHere;
        QHeaderView* header = view->horizontalHeader();
        if (w > 0 && header->sectionSize(c) != w) header->resizeSection(c, w);
        if (header->isSectionHidden(c) != hidden) header->setSectionHidden(c, hidden);
    }
}

void CGridCtrl::Impl::ApplyRow(int r) {
    const int h = heights[std::size_t(r)];
    const bool fixed = r < fixedRows;
    for (GridView* view : Views()) {
        const bool shownHere = (view == top || view == corner) ? fixed : !fixed;
        const bool hidden = h <= 0 || !shownHere;
        QHeaderView* header = view->verticalHeader();
        if (h > 0 && header->sectionSize(r) != h) header->resizeSection(r, h);
        if (header->isSectionHidden(r) != hidden) header->setSectionHidden(r, hidden);
    }
}

void CGridCtrl::Impl::ApplySizes() {
    for (int c = 0; c < int(widths.size()); ++c) ApplyColumn(c);
    for (int r = 0; r < int(heights.size()); ++r) ApplyRow(r);
}

void CGridCtrl::Impl::PlaceFixedViews() {
    const int h = FixedHeight();
    const int w = FixedWidth();
    if (body->Margins() != QMargins(w, h, 0, 0)) body->SetMargins(w, h);
    const QRect vp = body->viewport()->geometry();
    top->setGeometry(vp.x(), vp.y() - h, vp.width(), h);
    left->setGeometry(vp.x() - w, vp.y(), w, vp.height());
    corner->setGeometry(vp.x() - w, vp.y() - h, w, h);
    top->setVisible(h > 0);
    left->setVisible(w > 0);
    corner->setVisible(h > 0 && w > 0);
    SyncScroll();
}

void CGridCtrl::Impl::SyncScroll() {
    top->horizontalScrollBar()->setValue(body->horizontalScrollBar()->value());
    top->verticalScrollBar()->setValue(0);
    left->verticalScrollBar()->setValue(body->verticalScrollBar()->value());
    left->horizontalScrollBar()->setValue(0);
    corner->horizontalScrollBar()->setValue(0);
    corner->verticalScrollBar()->setValue(0);
}

void CGridCtrl::Impl::AfterStructureChange() {
    model->fixedRows = fixedRows;
    model->fixedColumns = fixedColumns;
    ApplySizes();
    PlaceFixedViews();
    // A focus cell that no longer exists or became fixed is dropped; otherwise the body's
    // current cell (lost when the model was reset) is set again.
    if (focusRow >= 0 && (!model->Valid(focusRow, focusColumn) || IsFixed(focusRow, focusColumn))) {
        SetFocus(-1, -1);
    } else if (focusRow >= 0) {
        applyingFocus = true;
        body->selectionModel()->setCurrentIndex(model->index(focusRow, focusColumn), QItemSelectionModel::NoUpdate);
        applyingFocus = false;
    }
    RedrawAll();
}

void CGridCtrl::Impl::UpdateCell(int row, int column) {
    if (!model->Valid(row, column)) return;
    GridView* view = row < fixedRows ? (column < fixedColumns ? corner : top) : (column < fixedColumns ? left : body);
    view->update(model->index(row, column));
}

void CGridCtrl::Impl::RedrawAll() {
    for (GridView* view : Views()) view->viewport()->update();
}

void CGridCtrl::Impl::SetFocus(int row, int column) {
    if (!model->Valid(row, column) || IsFixed(row, column)) row = column = -1;
    if (row == focusRow && column == focusColumn) return;
    const int oldRow = focusRow, oldColumn = focusColumn;
    focusRow = look.focusRow = row;
    focusColumn = look.focusColumn = column;
    applyingFocus = true;
    if (row >= 0)
        body->selectionModel()->setCurrentIndex(model->index(row, column), QItemSelectionModel::NoUpdate);
    else
        body->selectionModel()->clearCurrentIndex();
    applyingFocus = false;
    UpdateCell(oldRow, oldColumn);
    UpdateCell(row, column);
    emit q->focusCellChanged(row, column);
}

void CGridCtrl::Impl::Toggle(int row, int column) {
    GridCell* cell = model->Cell(row, column);
    if (!cell || cell->kind != INPUT_TOGGLE) return;
    if (cell->image == IMG_OFF) cell->image = IMG_ON;
    else if (cell->image == IMG_ON) cell->image = IMG_OFF;
    else return;
    UpdateCell(row, column);
}

void CGridCtrl::Impl::Click(int row, int column, Qt::MouseButton button) {
    if (!model->Valid(row, column)) return;
    const int where = row < fixedRows ? CLICK_FIXED_ROW : column < fixedColumns ? CLICK_FIXED_COLUMN : CLICK_CELL;
    if (editor && !(row == editRow && column == editColumn)) Finish(true);
    if (where == CLICK_CELL && model->Valid(row, column)) {
        SetFocus(row, column);
        if (button == Qt::LeftButton) Toggle(row, column);
    } else if (where == CLICK_FIXED_ROW && button == Qt::LeftButton && headerSort) {
        Sort(column);
    }
    emit q->columnClicked(row, column, int(button), where);
}

void CGridCtrl::Impl::Sort(int column) {
    if (column < 0 || column >= model->Columns() || model->Rows() <= fixedRows) return;
    if (editor) Finish(true);
    sortAscending = column == sortColumn ? !sortAscending : true;
    sortColumn = column;
    const std::vector<int> order = model->SortRows(fixedRows, column, sortAscending);
    std::vector<int> sorted(heights.size());
    for (std::size_t r = 0; r < order.size() && r < sorted.size(); ++r) sorted[r] = heights[std::size_t(order[r])];
    heights.swap(sorted);
    for (int r = fixedRows; r < int(heights.size()); ++r) ApplyRow(r);
    RedrawAll();
}

bool CGridCtrl::Impl::Begin(int row, int column) {
    const GridCell* cell = model->Cell(row, column);
    if (!cell || IsFixed(row, column) || !GridModel::Editable(*cell)) return false;
    if (heights[std::size_t(row)] <= 0 || widths[std::size_t(column)] <= 0) return false;   // hidden
    if (editor) {
        if (row == editRow && column == editColumn) return true;
        Finish(true);
        // The end of that edit may have changed the table.
        cell = model->Cell(row, column);
        if (!cell || IsFixed(row, column) || !GridModel::Editable(*cell)) return false;
    }
    SetFocus(row, column);
    const QModelIndex index = model->index(row, column);
    body->scrollTo(index);
    body->OpenEditor(index);
    return editor != nullptr;
}

void CGridCtrl::Impl::Finish(bool commit) {
    if (!editor) return;
    body->Delegate()->Finish(editor, commit);
    if (editor) {
        // The view did not know the editor (it cannot happen through its own path); drop it.
        QWidget* stale = editor;
        editor = nullptr;
        editRow = editColumn = -1;
        stale->deleteLater();
    }
}

void CGridCtrl::Impl::Commit(int row, int column, const std::string& gbk, int listIndex) {
    if (!model->Valid(row, column)) return;
    if (editor && row == editRow && column == editColumn) Finish(false);   // this result replaces the editor's
    GridCell* cell = model->Cell(row, column);
    if (!cell) return;
    std::string text = gbk;
    const int entries = int(cell->listTexts.size());
    const bool listCell = entries > 0 && (cell->kind == INPUT_DROPLIST || cell->kind == INPUT_COMBO || listIndex >= 0);
    if (listCell) {
        const auto find = [&](const std::string& t) {
            auto it = std::find(cell->listTexts.begin(), cell->listTexts.end(), t);
            return it == cell->listTexts.end() ? -1 : int(it - cell->listTexts.begin());
        };
        int index = listIndex >= 0 && listIndex < entries ? listIndex : -1;
        if (index < 0 && text.empty() && cell->hasInit) text = cell->initText;
        if (index < 0) index = find(text);
        if (index >= 0) {
            cell->listIndex = index;
            text = cell->listTexts[std::size_t(index)];
        } else if (cell->kind == INPUT_DROPLIST) {
            text = cell->text;   // a drop list takes nothing but its own entries
        } else {
            cell->listIndex = -1;   // typed into a combo
        }
    } else if (text.empty() && cell->hasInit) {
        text = cell->initText;
    }
    if (text != cell->text) {
        cell->text = std::move(text);
        cell->TextChanged();
    }
    cell->modified = cell->hasInit && cell->text != cell->initText;
    UpdateCell(row, column);
    emit q->editEnded(row, column);
}

int CGridCtrl::Impl::ColumnBorderAt(GridView* view, int x) const {
    const int c = view->columnAt(x);
    if (c >= 0) {
        const int leftEdge = view->columnViewportPosition(c);
        const int rightEdge = leftEdge + view->columnWidth(c);
        if (rightEdge - x <= kResizeSlop) return c;
        if (x - leftEdge <= kResizeSlop) {
            for (int p = c - 1; p >= 0; --p)
                if (!view->isColumnHidden(p)) return p;
            // The first column of the fixed-rows view borders the last fixed column.
            if (view == top)
                for (int p = fixedColumns - 1; p >= 0; --p)
                    if (widths[std::size_t(p)] > 0) return p;
        }
        return -1;
    }
    // Just past the last column.
    for (int p = model->Columns() - 1; p >= 0; --p) {
        if (view->isColumnHidden(p)) continue;
        const int rightEdge = view->columnViewportPosition(p) + view->columnWidth(p);
        return (x >= rightEdge && x - rightEdge <= kResizeSlop) ? p : -1;
    }
    return -1;
}

int CGridCtrl::Impl::RowBorderAt(GridView* view, int y) const {
    const int r = view->rowAt(y);
    if (r >= 0) {
        const int topEdge = view->rowViewportPosition(r);
        const int bottomEdge = topEdge + view->rowHeight(r);
        if (bottomEdge - y <= kResizeSlop) return r;
        if (y - topEdge <= kResizeSlop) {
            for (int p = r - 1; p >= 0; --p)
                if (!view->isRowHidden(p)) return p;
            if (view == left)
                for (int p = fixedRows - 1; p >= 0; --p)
                    if (heights[std::size_t(p)] > 0) return p;
        }
        return -1;
    }
    for (int p = model->Rows() - 1; p >= 0; --p) {
        if (view->isRowHidden(p)) continue;
        const int bottomEdge = view->rowViewportPosition(p) + view->rowHeight(p);
        return (y >= bottomEdge && y - bottomEdge <= kResizeSlop) ? p : -1;
    }
    return -1;
}

bool CGridCtrl::Impl::StartResize(GridView* view, const QPoint& pos) {
    // Borders of the fixed cells resize: columns in the fixed rows, rows in the fixed columns.
    if (columnResize && (view == top || view == corner)) {
        const int c = ColumnBorderAt(view, pos.x());
        if (c >= 0) {
            drag = Drag::Column;
            dragView = view;
            dragIndex = c;
            dragOrigin = pos.x();
            dragStartSize = widths[std::size_t(c)];
            return true;
        }
    }
    if (rowResize && (view == left || view == corner)) {
        const int r = RowBorderAt(view, pos.y());
        if (r >= 0) {
            drag = Drag::Row;
            dragView = view;
            dragIndex = r;
            dragOrigin = pos.y();
            dragStartSize = heights[std::size_t(r)];
            return true;
        }
    }
    return false;
}

void CGridCtrl::Impl::MousePress(GridView* view, QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const Qt::MouseButton button = event->button();
    pressRow = pressColumn = -1;
    if (view != body) {
        if (button == Qt::LeftButton && StartResize(view, pos)) return;
        const QModelIndex index = view->indexAt(pos);
        if (index.isValid()) Click(index.row(), index.column(), button);
        return;
    }
    QModelIndex index = body->indexAt(pos);
    const bool onFocus = index.isValid() && index.row() == focusRow && index.column() == focusColumn;
    if (editor) Finish(true);   // a click elsewhere ends the edit, as losing the focus would
    index = body->indexAt(pos);  // the end of the edit may have changed the table
    if (selection || dragAndDrop) body->BaseMousePress(event);
    else body->setFocus(Qt::MouseFocusReason);
    if (!index.isValid()) return;
    Click(index.row(), index.column(), button);
    if (onFocus && button == Qt::LeftButton) {
        pressRow = index.row();
        pressColumn = index.column();
    }
}

void CGridCtrl::Impl::MouseDoubleClick(GridView* view, QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const Qt::MouseButton button = event->button();
    if (view != body) {
        // A second click, unless it lands on a border that resizes.
        if (button == Qt::LeftButton && StartResize(view, pos)) return;
        const QModelIndex index = view->indexAt(pos);
        if (index.isValid()) Click(index.row(), index.column(), button);
        return;
    }
    const QModelIndex index = body->indexAt(pos);
    if (!index.isValid()) return;
    const int row = index.row(), column = index.column();
    Click(row, column, button);   // a toggle cell toggles again
    if (button == Qt::LeftButton) {
        const GridCell* cell = model->Cell(row, column);
        if (cell && GridModel::Editable(*cell)) Begin(row, column);
    }
    pressRow = pressColumn = -1;
}

void CGridCtrl::Impl::MouseMove(GridView* view, QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (drag != Drag::None) {
        if (view != dragView) return;
        if (drag == Drag::Column) {
            q->SetColumnWidth(dragIndex, std::max(kMinDraggedSize, dragStartSize + pos.x() - dragOrigin));
        } else {
            q->SetRowHeight(dragIndex, std::max(kMinDraggedSize, dragStartSize + pos.y() - dragOrigin));
        }
        return;
    }
    if (view != body) {
        const bool overColumn = columnResize && (view == top || view == corner) && ColumnBorderAt(view, pos.x()) >= 0;
        const bool overRow = rowResize && (view == left || view == corner) && RowBorderAt(view, pos.y()) >= 0;
        if (overColumn) view->viewport()->setCursor(Qt::SplitHCursor);
        else if (overRow) view->viewport()->setCursor(Qt::SplitVCursor);
        else view->viewport()->unsetCursor();
        return;
    }
    if (event->buttons() != Qt::NoButton) pressRow = pressColumn = -1;   // a drag, not a click
    if (selection || dragAndDrop) body->BaseMouseMove(event);
}

void CGridCtrl::Impl::MouseRelease(GridView* view, QMouseEvent* event) {
    if (drag != Drag::None) {
        drag = Drag::None;
        dragView = nullptr;
        return;
    }
    if (view != body) return;
    if (selection || dragAndDrop) body->BaseMouseRelease(event);
    // A click on the cell that already had the focus opens its editor.
    const QModelIndex index = body->indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && index.row() == pressRow &&
        index.column() == pressColumn && !editor) {
        const GridCell* cell = model->Cell(pressRow, pressColumn);
        if (cell && GridModel::Editable(*cell)) Begin(pressRow, pressColumn);
    }
    pressRow = pressColumn = -1;
}

bool CGridCtrl::Impl::KeyPress(GridView* view, QKeyEvent* event) {
    if (view != body || editor) return false;
    const GridCell* cell = model->Cell(focusRow, focusColumn);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (cell && GridModel::Editable(*cell)) Begin(focusRow, focusColumn);
        event->accept();
        return true;
    case Qt::Key_Space:
        if (cell && cell->kind == INPUT_TOGGLE && event->modifiers() == Qt::NoModifier) {
            Toggle(focusRow, focusColumn);
            event->accept();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void CGridCtrl::Impl::Wheel(GridView*, QWheelEvent* event) {
    // Only the body scrolls; the fixed views follow it.
    body->BaseWheel(event);
}

void CGridCtrl::Impl::ViewportResized(GridView* view) {
    if (view == body && !shuttingDown) PlaceFixedViews();
}

void CGridCtrl::Impl::EditorOpened(QWidget* opened, int row, int column) {
    editor = opened;
    editRow = row;
    editColumn = column;
    pending.has = false;
}

void CGridCtrl::Impl::EditorResult(int row, int column, const std::string& gbk, int listIndex) {
    if (shuttingDown) return;
    pending.has = true;
    pending.row = row;
    pending.column = column;
    pending.text = gbk;
    pending.index = listIndex;
}

void CGridCtrl::Impl::EditorClosed(QWidget* closed) {
    if (closed == editor || !editor) {
        editor = nullptr;
        editRow = editColumn = -1;
    }
    if (shuttingDown || !pending.has) return;
    Pending result = std::move(pending);
    pending = Pending{};
    Commit(result.row, result.column, result.text, result.index);
}

void CGridCtrl::Impl::ListChosen(QWidget* chosen) {
    if (chosen && chosen == editor) Finish(true);
}

// ====================================================================== CGridCtrl

CGridCtrl::CGridCtrl(QWidget* parent)
    : QWidget(parent), m_model(std::make_unique<GridModel>()), m_impl(std::make_unique<Impl>(this, m_model.get())) {
    SetBkColour(RGBColour(255, 255, 255));
}

CGridCtrl::~CGridCtrl() {
    // The views go before the model and the Impl they call into.
    m_impl->shuttingDown = true;
    delete m_impl->body;
    m_impl->body = m_impl->top = m_impl->left = m_impl->corner = nullptr;
}

// ------------------------------------------------------------------ dimensions

void CGridCtrl::SetRowCount(int rows) {
    Impl& d = *m_impl;
    rows = std::max(rows, 0);
    if (rows == m_model->Rows()) return;
    d.Finish(false);   // the table changes under the editor
    d.applyingFocus = true;
    m_model->Resize(rows, m_model->Columns());
    d.applyingFocus = false;
    d.heights.resize(std::size_t(rows), kDefaultRowHeight);
    d.fixedRows = std::min(d.fixedRows, rows);
    d.AfterStructureChange();
}

int CGridCtrl::GetRowCount() const { return m_model->Rows(); }

void CGridCtrl::SetColumnCount(int columns) {
    Impl& d = *m_impl;
    columns = std::max(columns, 0);
    if (columns == m_model->Columns()) return;
    d.Finish(false);
    d.applyingFocus = true;
    m_model->Resize(m_model->Rows(), columns);
    d.applyingFocus = false;
    d.widths.resize(std::size_t(columns), kDefaultColumnWidth);
    d.fixedColumns = std::min(d.fixedColumns, columns);
    d.AfterStructureChange();
}

int CGridCtrl::GetColumnCount() const { return m_model->Columns(); }

void CGridCtrl::SetFixedRowCount(int rows) {
    Impl& d = *m_impl;
    rows = std::max(rows, 0);
    if (rows > GetRowCount()) SetRowCount(rows);
    if (rows == d.fixedRows) return;
    d.Finish(false);
    d.fixedRows = rows;
    d.AfterStructureChange();
}

int CGridCtrl::GetFixedRowCount() const { return m_impl->fixedRows; }

void CGridCtrl::SetFixedColumnCount(int columns) {
    Impl& d = *m_impl;
    columns = std::max(columns, 0);
    if (columns > GetColumnCount()) SetColumnCount(columns);
    if (columns == d.fixedColumns) return;
    d.Finish(false);
    d.fixedColumns = columns;
    d.AfterStructureChange();
}

int CGridCtrl::GetFixedColumnCount() const { return m_impl->fixedColumns; }

void CGridCtrl::SetColumnWidth(int column, int pixels) {
    Impl& d = *m_impl;
    if (column < 0 || column >= GetColumnCount()) return;
    pixels = std::max(pixels, 0);
    if (d.widths[std::size_t(column)] == pixels) return;
    d.widths[std::size_t(column)] = pixels;
    d.ApplyColumn(column);
    if (column < d.fixedColumns) d.PlaceFixedViews();
}

int CGridCtrl::GetColumnWidth(int column) const {
    return column >= 0 && column < GetColumnCount() ? m_impl->widths[std::size_t(column)] : 0;
}

void CGridCtrl::SetRowHeight(int row, int pixels) {
    Impl& d = *m_impl;
    if (row < 0 || row >= GetRowCount()) return;
    pixels = std::max(pixels, 0);
    if (d.heights[std::size_t(row)] == pixels) return;
    if (pixels == 0 && d.editor && d.editRow == row) d.Finish(false);
    d.heights[std::size_t(row)] = pixels;
    d.ApplyRow(row);
    if (row < d.fixedRows) d.PlaceFixedViews();
}

int CGridCtrl::GetRowHeight(int row) const {
    return row >= 0 && row < GetRowCount() ? m_impl->heights[std::size_t(row)] : 0;
}

bool CGridCtrl::IsValid(int row, int column) const { return m_model->Valid(row, column); }

// ------------------------------------------------------------------ cells

void CGridCtrl::SetItemText(int row, int column, const std::string& gbk) {
    GridCell* cell = m_model->Cell(row, column);
    if (!cell || cell->text == gbk) return;
    cell->text = gbk;
    cell->TextChanged();
    m_impl->UpdateCell(row, column);
}

std::string CGridCtrl::GetItemText(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->text : std::string();
}

void CGridCtrl::SetItemFormat(int row, int column, UINT format) {
    GridCell* cell = m_model->Cell(row, column);
    if (!cell || cell->format == format) return;
    cell->format = format;
    m_impl->UpdateCell(row, column);
}

UINT CGridCtrl::GetItemFormat(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->format : FMT_DEFAULT;
}

void CGridCtrl::SetItemImage(int row, int column, int image) {
    GridCell* cell = m_model->Cell(row, column);
    if (!cell) return;
    image = image < 0 ? IMG_NONE : image;
    if (cell->image == image) return;
    cell->image = image;
    m_impl->UpdateCell(row, column);
}

int CGridCtrl::GetItemImage(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->image : IMG_NONE;
}

void CGridCtrl::SetItemBkColour(int row, int column, DWORD colour) {
    GridCell* cell = m_model->Cell(row, column);
    if (!cell || cell->bk == colour) return;
    cell->bk = colour;
    m_impl->UpdateCell(row, column);
}

DWORD CGridCtrl::GetItemBkColour(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->bk : COLOUR_DEFAULT;
}

void CGridCtrl::SetItemFgColour(int row, int column, DWORD colour) {
    GridCell* cell = m_model->Cell(row, column);
    if (!cell || cell->fg == colour) return;
    cell->fg = colour;
    m_impl->UpdateCell(row, column);
}

DWORD CGridCtrl::GetItemFgColour(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->fg : COLOUR_DEFAULT;
}

void CGridCtrl::SetItemInputKind(int row, int column, int kind) {
    GridCell* cell = m_model->Cell(row, column);
    if (!cell) return;
    cell->kind = (kind >= INPUT_NONE && kind <= INPUT_TOGGLE) ? kind : INPUT_NONE;
}

int CGridCtrl::GetItemInputKind(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->kind : INPUT_NONE;
}

void CGridCtrl::SetItemList(int row, int column, const std::vector<std::string>& texts,
                            const std::vector<DWORD>& values) {
    GridCell* cell = m_model->Cell(row, column);
    if (!cell) return;
    cell->listTexts = texts;
    cell->listValues.assign(texts.size(), 0);
    std::copy_n(values.begin(), std::min(values.size(), texts.size()), cell->listValues.begin());
    if (cell->listIndex >= int(texts.size())) cell->listIndex = -1;
}

const std::vector<std::string>& CGridCtrl::GetItemListTexts(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->listTexts : kNoTexts;
}

const std::vector<DWORD>& CGridCtrl::GetItemListValues(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->listValues : kNoValues;
}

void CGridCtrl::SetItemListIndex(int row, int column, int index) {
    GridCell* cell = m_model->Cell(row, column);
    if (!cell) return;
    cell->listIndex = (index >= 0 && index < int(cell->listTexts.size())) ? index : -1;
}

int CGridCtrl::GetItemListIndex(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->listIndex : -1;
}

void CGridCtrl::SetItemInitText(int row, int column, const std::string& gbk) {
    GridCell* cell = m_model->Cell(row, column);
    if (!cell) return;
    cell->initText = gbk;
    cell->hasInit = true;
}

std::string CGridCtrl::GetItemInitText(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell ? cell->initText : std::string();
}

bool CGridCtrl::HasItemInitText(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell && cell->hasInit;
}

void CGridCtrl::SetItemModified(int row, int column, bool modified) {
    GridCell* cell = m_model->Cell(row, column);
    if (!cell || cell->modified == modified) return;
    cell->modified = modified;
    m_impl->UpdateCell(row, column);
}

bool CGridCtrl::IsItemModified(int row, int column) const {
    const GridCell* cell = m_model->Cell(row, column);
    return cell && cell->modified;
}

// ------------------------------------------------------------------ appearance

void CGridCtrl::SetImageList(const std::vector<QPixmap>* images) {
    m_impl->look.images = images;
    Redraw();
}

void CGridCtrl::SetGridFont(const QFont& font) {
    setFont(font);
    for (GridView* view : m_impl->Views()) view->setFont(font);
    Redraw();
}

void CGridCtrl::SetTextColour(DWORD colour) {
    m_impl->look.text = ToColour(colour);
    Redraw();
}

void CGridCtrl::SetTextBkColour(DWORD colour) {
    m_impl->look.textBk = ToColour(colour);
    Redraw();
}

void CGridCtrl::SetBkColour(DWORD colour) {
    const QColor c = ToColour(colour);
    m_impl->look.bk = c;
    for (GridView* view : m_impl->Views()) {
        QPalette palette = view->viewport()->palette();
        palette.setColor(QPalette::Base, c);
        palette.setColor(QPalette::Window, c);
        view->viewport()->setPalette(palette);
        view->viewport()->setAutoFillBackground(true);
    }
    Redraw();
}

void CGridCtrl::SetFixedTextColour(DWORD colour) {
    m_impl->look.fixedText = ToColour(colour);
    Redraw();
}

void CGridCtrl::SetFixedBkColour(DWORD colour) {
    m_impl->look.fixedBk = ToColour(colour);
    Redraw();
}

void CGridCtrl::SetGridLineColour(DWORD colour) {
    m_impl->look.gridLine = ToColour(colour);
    Redraw();
}

void CGridCtrl::SetRowResize(bool allow) {
    m_impl->rowResize = allow;
    if (!allow && m_impl->drag == Impl::Drag::Row) m_impl->drag = Impl::Drag::None;
}

void CGridCtrl::SetColumnResize(bool allow) {
    m_impl->columnResize = allow;
    if (!allow && m_impl->drag == Impl::Drag::Column) m_impl->drag = Impl::Drag::None;
}

void CGridCtrl::SetHeaderSort(bool allow) { m_impl->headerSort = allow; }

void CGridCtrl::EnableSelection(bool allow) {
    Impl& d = *m_impl;
    d.selection = allow;
    m_model->selectable = allow;
    d.look.showSelection = allow;
    d.body->setSelectionMode(allow ? QAbstractItemView::ExtendedSelection : QAbstractItemView::NoSelection);
    if (!allow) ClearSelection();
    Redraw();
}

void CGridCtrl::EnableDragAndDrop(bool allow) {
    Impl& d = *m_impl;
    d.dragAndDrop = allow;
    m_model->dragAndDrop = allow;
    d.body->setDragEnabled(allow);
    d.body->setAcceptDrops(allow);
    d.body->viewport()->setAcceptDrops(allow);
    d.body->setDropIndicatorShown(allow);
    d.body->setDragDropMode(allow ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    d.body->setDefaultDropAction(Qt::CopyAction);
}

void CGridCtrl::ClearSelection() {
    if (QItemSelectionModel* s = m_impl->body->selectionModel()) s->clearSelection();
    Redraw();
}

void CGridCtrl::Redraw() { m_impl->RedrawAll(); }

void CGridCtrl::RedrawCell(int row, int column) { m_impl->UpdateCell(row, column); }

// ------------------------------------------------------------- focus and edits

void CGridCtrl::SetFocusCell(int row, int column) { m_impl->SetFocus(row, column); }

int CGridCtrl::GetFocusRow() const { return m_impl->focusRow; }

int CGridCtrl::GetFocusColumn() const { return m_impl->focusColumn; }

void CGridCtrl::ClickCell(int row, int column, Qt::MouseButton button) { m_impl->Click(row, column, button); }

bool CGridCtrl::BeginEdit(int row, int column) { return m_impl->Begin(row, column); }

bool CGridCtrl::IsEditing() const { return m_impl->editor != nullptr; }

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
    m_impl->Finish(true);
}

void CGridCtrl::EndEdit() { m_impl->Finish(true); }

void CGridCtrl::CommitEdit(int row, int column, const std::string& gbk, int listIndex) {
    m_impl->Commit(row, column, gbk, listIndex);
}

QWidget* CGridCtrl::View() const { return m_impl->body; }
