// The views of a CGridCtrl: one scrolling body view and three views of the fixed cells (the
// fixed rows above it, the fixed columns beside it and the corner) that stay in view, all
// over one model, and the delegate that draws and edits their cells.
#pragma once

#include <QColor>
#include <QHeaderView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>
#include <string>
#include <vector>

#include "grid/GridModel.h"

namespace qb3fdz::grid {

enum class ViewRole { Body, Top, Left, Corner };

class GridView;

// What the delegate draws with; owned by the grid.
struct GridLook {
    GridModel* model = nullptr;
    const std::vector<QPixmap>* images = nullptr;
    QColor text{0, 0, 0};
    QColor textBk{255, 255, 255};
    QColor bk{255, 255, 255};
    QColor fixedText{0, 0, 0};
    QColor fixedBk{212, 208, 200};
    QColor gridLine{192, 192, 192};
    int focusRow = -1;
    int focusColumn = -1;
    bool showSelection = true;
};

// The grid's side of the views: every user action is decided there.
class GridHost {
public:
    virtual ~GridHost() = default;
    virtual void MousePress(GridView* view, QMouseEvent* event) = 0;
    virtual void MouseDoubleClick(GridView* view, QMouseEvent* event) = 0;
    virtual void MouseMove(GridView* view, QMouseEvent* event) = 0;
    virtual void MouseRelease(GridView* view, QMouseEvent* event) = 0;
    virtual bool KeyPress(GridView* view, QKeyEvent* event) = 0;   // true when handled
    virtual void Wheel(GridView* view, QWheelEvent* event) = 0;
    virtual void ViewportResized(GridView* view) = 0;
    virtual void EditorOpened(QWidget* editor, int row, int column) = 0;
    virtual void EditorResult(int row, int column, const std::string& gbk, int listIndex) = 0;
    virtual void EditorClosed(QWidget* editor) = 0;
    virtual void ListChosen(QWidget* editor) = 0;
};

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridDelegate(const GridLook* look, GridHost* host, bool editing, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Ends the edit in the given editor as Enter would (commit) or Escape would (discard).
    void Finish(QWidget* editor, bool commit);

    // The rectangle the text of a cell is drawn in, and the text as drawn (elided when cut).
    static QRect TextRect(const GridCell& cell, const QRect& cellRect, const GridLook& look);

private:
    const GridLook* m_look;
    GridHost* m_host;
    bool m_editing;
};

class GridView : public QTableView {
    Q_OBJECT
public:
    GridView(ViewRole role, GridHost* host, QWidget* parent);

    ViewRole Role() const { return m_role; }
    GridDelegate* Delegate() const { return m_delegate; }
    void SetDelegate(GridDelegate* delegate);
    void SetMargins(int left, int top) { setViewportMargins(left, top, 0, 0); }
    QMargins Margins() const { return viewportMargins(); }
    // Opens the in-place editor of a cell through the view's own edit path.
    bool OpenEditor(const QModelIndex& index) { return edit(index, AllEditTriggers, nullptr); }
    bool IsEditState() const { return state() == EditingState; }

    // The view's own handling, for the grid to fall back on.
    void BaseMousePress(QMouseEvent* e) { QTableView::mousePressEvent(e); }
    void BaseMouseMove(QMouseEvent* e) { QTableView::mouseMoveEvent(e); }
    void BaseMouseRelease(QMouseEvent* e) { QTableView::mouseReleaseEvent(e); }
    void BaseMouseDoubleClick(QMouseEvent* e) { QTableView::mouseDoubleClickEvent(e); }
    void BaseKeyPress(QKeyEvent* e) { QTableView::keyPressEvent(e); }
    void BaseWheel(QWheelEvent* e) { QTableView::wheelEvent(e); }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void startDrag(Qt::DropActions supportedActions) override;

protected slots:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    ViewRole m_role;
    GridHost* m_host;
    GridDelegate* m_delegate = nullptr;
};

}  // namespace qb3fdz::grid
