// The fixed rows of a CGridCtrl as header views: one over the scrolling columns, one in the
// corner over the fixed columns. Each section paints the fixed rows' cells of its column with
// the grid's delegate, exactly as the body paints its cells; a column's width is the section's
// size, so resizing a column by the mouse is the header's own interactive resize.
#pragma once

#include <QHeaderView>
#include <vector>

namespace qb3fdz::grid {

class GridDelegate;
class GridView;

class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    // A header over the given body, whose wheel scrolls the body.
    explicit GridHeader(GridView* body);

    GridDelegate* Delegate() const { return m_delegate; }
    // The heights of the fixed rows, top down (0 for a hidden row).
    void SetRowHeights(const std::vector<int>& heights);
    int RowAt(int y) const;   // -1 outside the shown rows
    // Dragging a section's border resizes its column (at least kMinimumWidth), or nothing does.
    void SetResizable(bool resizable);
    void UpdateCell(int row, int column);

    // A column dragged narrower stays visible.
    static constexpr int kMinimumWidth = 4;

signals:
    // A mouse press (or the second press of a double click) on a cell, not on a border that
    // resizes.
    void cellPressed(int row, int column, Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QRect CellRect(int row, int column) const;   // in the viewport, empty when not shown
    QStyleOptionViewItem CellOption(int row, int column) const;
    // A press or double click: a click on a cell, or the header's own handling of it.
    void Press(QMouseEvent* event, bool doubleClick);

    GridView* m_body;
    GridDelegate* m_delegate;
    std::vector<int> m_heights;
    bool m_resizable = false;
    int m_pressRow = -1;   // the row of a press handed to the header's own handling
};

}  // namespace qb3fdz::grid
