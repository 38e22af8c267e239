#include "grid/GridHeader.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QToolTip>
#include <algorithm>

#include "grid/GridView.h"

namespace qb3fdz::grid {

GridHeader::GridHeader(GridView* body)
    : QHeaderView(Qt::Horizontal, body), m_body(body), m_delegate(new GridDelegate(false, this)) {
    // Before any section exists: the limit of a drag, never applied to the widths a page sets.
    setMinimumSectionSize(kMinimumWidth);
    setDefaultSectionSize(64);
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionResizeMode(Fixed);
    setFocusPolicy(Qt::NoFocus);
    // The area beyond the cells has the grid's background, as the views' viewports.
    viewport()->setBackgroundRole(QPalette::Base);
    // With the resize on, the header decides what a left press is; off a border it is a click.
    const auto pressed = [this](int column) {
        if (m_pressRow >= 0 && column >= 0) emit cellPressed(m_pressRow, column, Qt::LeftButton);
    };
    connect(this, &QHeaderView::sectionPressed, this, pressed);
    connect(this, &QHeaderView::sectionDoubleClicked, this, pressed);
}

void GridHeader::SetRowHeights(const std::vector<int>& heights) {
    if (heights == m_heights) return;
    m_heights = heights;
    viewport()->update();
}

int GridHeader::RowAt(int y) const {
    int top = 0;
    for (int row = 0; row < int(m_heights.size()); ++row) {
        const int h = m_heights[std::size_t(row)];
        if (h > 0 && y >= top && y < top + h) return row;
        top += std::max(h, 0);
    }
    return -1;
}

void GridHeader::SetResizable(bool resizable) {
    m_resizable = resizable;
    setSectionResizeMode(resizable ? Interactive : Fixed);
}

QRect GridHeader::CellRect(int row, int column) const {
    if (row < 0 || row >= int(m_heights.size()) || m_heights[std::size_t(row)] <= 0) return {};
    if (column < 0 || column >= count() || isSectionHidden(column)) return {};
    int top = 0;
    for (int r = 0; r < row; ++r) top += std::max(m_heights[std::size_t(r)], 0);
    return QRect(sectionViewportPosition(column), top, sectionSize(column), m_heights[std::size_t(row)]);
}

QStyleOptionViewItem GridHeader::CellOption(int row, int column) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = CellRect(row, column);
    return option;
}

void GridHeader::UpdateCell(int row, int column) {
    const QRect rect = CellRect(row, column);
    if (!rect.isEmpty()) viewport()->update(rect);
}

void GridHeader::paintEvent(QPaintEvent* event) {
    if (!model()) return;
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int column = 0; column < count(); ++column) {
        for (int row = 0; row < int(m_heights.size()); ++row) {
            option.rect = CellRect(row, column);   // empty for a hidden row or column
            if (option.rect.intersects(exposed)) m_delegate->paint(&painter, option, model()->index(row, column));
        }
    }
}

void GridHeader::Press(QMouseEvent* event, bool doubleClick) {
    const QPoint pos = event->position().toPoint();
    if (m_resizable && event->button() == Qt::LeftButton) {
        // The header decides: on a border its resize (or its double click) runs; elsewhere it
        // reports sectionPressed (sectionDoubleClicked), a click.
        m_pressRow = RowAt(pos.y());
        if (doubleClick) QHeaderView::mouseDoubleClickEvent(event);
        else QHeaderView::mousePressEvent(event);
        m_pressRow = -1;
        return;
    }
    const int row = RowAt(pos.y()), column = logicalIndexAt(pos.x());
    if (row >= 0 && column >= 0) emit cellPressed(row, column, event->button());
}

void GridHeader::mousePressEvent(QMouseEvent* event) { Press(event, false); }

void GridHeader::mouseDoubleClickEvent(QMouseEvent* event) { Press(event, true); }

void GridHeader::wheelEvent(QWheelEvent* event) { m_body->ScrollWheel(event); }

bool GridHeader::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && model()) {
        // The cells' own tool tips, as in the body.
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = RowAt(help->pos().y()), column = logicalIndexAt(help->pos().x());
        if (row >= 0 && column >= 0 &&
            m_delegate->helpEvent(help, this, CellOption(row, column), model()->index(row, column)))
            return true;
        QToolTip::hideText();
        return true;
    }
    return QHeaderView::viewportEvent(event);
}

}  // namespace qb3fdz::grid
