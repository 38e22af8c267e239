// The views of a CGridCtrl: one scrolling body view and a view of the fixed columns laid over
// the body's left margin, over one model and one selection model (Qt's frozen-column pattern;
// the fixed rows are header views, GridHeader), and the delegate that paints and edits their
// cells from the model's roles.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

#include "grid/GridModel.h"

namespace qb3fdz::grid {

enum class ViewRole { Body, Left };

class GridView;

// The grid's side of the views. The body's mouse is Qt's own (the press makes a cell current
// and reaches the delegate, a double click or a click on the current cell opens the editor);
// the grid hears of each press, since a click means the same wherever it lands (a cell, a
// fixed row or a fixed column).
class GridHost {
public:
    virtual ~GridHost() = default;
    // A press on a cell of a view, after the view has handled it (a second press of a double
    // click on the fixed column too).
    virtual void CellPressed(GridView* view, const QModelIndex& index, Qt::MouseButton button) = 0;
    virtual bool KeyPress(GridView* view, QKeyEvent* event) = 0;   // true when handled
    virtual void ViewportResized(GridView* view) = 0;
    // How the user ended an edit: Enter moves down, Tab and Shift+Tab to the next or previous
    // cell that takes an input, anything else stays.
    enum class After { Stay, Down, Next, Previous };
    virtual void EditorClosed(QWidget* editor, After after) = 0;
};

// Paints a cell from its roles: background, image, text in its format, the grid lines in the
// grid's colour, the marks (modified: red, top right; compared: blue, top left; warning:
// yellow, bottom left) and the focus frame. Opens the editor that the input kind asks for and
// hands its result to the model through setData; a left press, a double click or Space on a
// switch (input kind 4) toggles it (ToggleRole).
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridDelegate(bool editing, QAbstractItemView* view);

    void SetGridLineColour(const QColor& colour) { m_gridLine = colour; }
    // Editors stop handing results to the model (the grid is going away).
    void StopEditing() { m_editing = false; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The cell's text, alignment, background and text colour from Qt's roles.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Ends the edit in the given editor as Enter would (commit) or Escape would (discard).
    void Finish(QWidget* editor, bool commit);

    // The rectangle the text of a cell is drawn in, after its image when it has one.
    static QRect TextRect(const QRect& cellRect, const QPixmap& image, bool hasText);

signals:
    void editorOpened(QWidget* editor, const QModelIndex& index) const;
    // An entry of an in-place list was chosen: the edit ends with it.
    void listChosen(QWidget* editor) const;

private:
    // Whether a text fits a width whole in a font. Cells are painted far more often than their
    // texts change, and measuring a text shapes it: the advances are kept, per font.
    bool Fits(const QFont& font, const QString& text, int width) const;
    // A one-line text laid out once: drawing a laid-out text is a fraction of laying it out.
    const QStaticText& LaidOut(const QFont& font, const QString& text) const;
    // The caches hold what was measured and laid out in this font.
    void KeepFont(const QFont& font) const;
    static constexpr qsizetype kMeasuredTexts = 8192;
    mutable QFont m_measuredFont;
    mutable QHash<QString, qreal> m_advances;
    mutable QHash<QString, QStaticText> m_laidOut;

    QAbstractItemView* m_view;   // whose current cell shows the focus frame
    QColor m_gridLine{192, 192, 192};
    bool m_editing;
};

class GridView : public QTableView {
    Q_OBJECT
public:
    GridView(ViewRole role, GridHost* host, QWidget* parent);

    GridDelegate* Delegate() const { return m_delegate; }
    void SetMargins(int left, int top) { setViewportMargins(left, top, 0, 0); }
    QMargins Margins() const { return viewportMargins(); }
    // Opens the in-place editor of a cell through the view's own edit path.
    bool OpenEditor(const QModelIndex& index) { return edit(index, AllEditTriggers, nullptr); }
    // Scrolls as the wheel does over the body (the fixed views and headers scroll it so).
    void ScrollWheel(QWheelEvent* e) { QTableView::wheelEvent(e); }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    bool viewportEvent(QEvent* e) override;

protected slots:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    ViewRole m_role;
    GridHost* m_host;
    GridDelegate* m_delegate;
    GridView* m_body;   // where the wheel of the fixed view scrolls
};

}  // namespace qb3fdz::grid
