#include "grid/GridView.h"

#include <QComboBox>
#include <QDrag>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include "ui/QtText.h"

namespace qb3fdz::grid {

namespace {

constexpr int kTextMargin = 3;   // pixels between the cell border and its text
constexpr int kImageGap = 2;     // pixels between an image and the text after it
constexpr int kMarkSize = 6;     // legs of the modified mark's triangle

const QPixmap* ImageOf(const GridCell& cell, const GridLook& look) {
    if (!look.images || cell.image < 0 || std::size_t(cell.image) >= look.images->size()) return nullptr;
    const QPixmap& pixmap = (*look.images)[std::size_t(cell.image)];
    return pixmap.isNull() ? nullptr : &pixmap;
}

Qt::Alignment AlignmentOf(UINT format) {
    Qt::Alignment a = (format & FMT_RIGHT) ? Qt::AlignRight : (format & FMT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
    a |= (format & FMT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
    return a;
}

QColor ColourOr(DWORD colour, const QColor& fallback) {
    if (colour == COLOUR_DEFAULT) return fallback;
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

}  // namespace

// ====================================================================== delegate

GridDelegate::GridDelegate(const GridLook* look, GridHost* host, bool editing, QObject* parent)
    : QStyledItemDelegate(parent), m_look(look), m_host(host), m_editing(editing) {}

QRect GridDelegate::TextRect(const GridCell& cell, const QRect& cellRect, const GridLook& look) {
    QRect rect = cellRect.adjusted(kTextMargin, 1, -kTextMargin - 1, -2);
    if (const QPixmap* image = ImageOf(cell, look); image && !cell.text.empty()) {
        const int w = int(image->deviceIndependentSize().width());
        rect.setLeft(rect.left() + w + kImageGap);
    }
    return rect;
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const GridLook& look = *m_look;
    const GridCell* cell = look.model ? look.model->Cell(index.row(), index.column()) : nullptr;
    if (!cell) return;
    const bool fixed = index.row() < look.model->fixedRows || index.column() < look.model->fixedColumns;
    const QRect r = option.rect;

    painter->save();
    QColor background = ColourOr(cell->bk, fixed ? look.fixedBk : look.textBk);
    QColor foreground = ColourOr(cell->fg, fixed ? look.fixedText : look.text);
    if (!fixed && look.showSelection && (option.state & QStyle::State_Selected)) {
        background = option.palette.color(QPalette::Highlight);
        foreground = option.palette.color(QPalette::HighlightedText);
    }
    painter->fillRect(r, background);

    const QPixmap* image = ImageOf(*cell, look);
    const QString& text = cell->Display();
    if (image) {
        const QSizeF size = image->deviceIndependentSize();
        const QRect area = r.adjusted(kTextMargin, 0, -kTextMargin - 1, -1);
        int x = area.left();
        if (text.isEmpty()) {   // an image alone follows the cell's alignment
            if (cell->format & FMT_RIGHT) x = area.right() + 1 - int(size.width());
            else if (cell->format & FMT_CENTER) x = area.left() + (area.width() - int(size.width())) / 2;
        }
        const int y = (cell->format & FMT_VCENTER) ? r.top() + (r.height() - 1 - int(size.height())) / 2
                                                    : r.top() + 1;
        painter->drawPixmap(QPoint(x, y), *image);
    }
    if (!text.isEmpty()) {
        const QRect textRect = TextRect(*cell, r, look);
        painter->setPen(foreground);
        painter->setFont(option.font);
        const Qt::Alignment align = AlignmentOf(cell->format);
        if (cell->format & FMT_SINGLELINE) {
            QString shown = text;
            if (cell->format & FMT_END_ELLIPSIS)
                shown = option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width());
            painter->drawText(textRect, int(align | Qt::TextSingleLine), shown);
        } else {
            painter->drawText(textRect, int(align | Qt::TextWordWrap), text);
        }
    }

    // Grid lines: each cell draws its right and bottom border.
    painter->setPen(look.gridLine);
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());

    if (cell->modified) {
        // A red triangle in the top-right corner marks a text that differs from the initial one.
        const QPoint tr(r.right() - 1, r.top());
        const QPoint pts[3] = {QPoint(tr.x() - kMarkSize, tr.y()), tr, QPoint(tr.x(), tr.y() + kMarkSize)};
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(220, 0, 0));
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->drawPolygon(pts, 3);
    }

    if (!fixed && index.row() == look.focusRow && index.column() == look.focusColumn) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QColor(0, 0, 0), 1));
        painter->drawRect(r.adjusted(1, 1, -2, -2));
    }
    painter->restore();
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Sizes are the grid's own; nothing is sized to its contents.
    return QSize(64, 22);
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    if (!m_editing || !m_look->model) return nullptr;
    const GridCell* cell = m_look->model->Cell(index.row(), index.column());
    if (!cell || !GridModel::Editable(*cell)) return nullptr;
    QWidget* editor = nullptr;
    if (cell->kind == INPUT_EDIT) {
        auto* line = new QLineEdit(parent);
        line->setFrame(false);
        line->setFont(option.font);
        Qt::Alignment align = (cell->format & FMT_RIGHT) ? Qt::AlignRight : (cell->format & FMT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
        line->setAlignment(align | Qt::AlignVCenter);
        editor = line;
    } else {
        auto* combo = new QComboBox(parent);
        combo->setEditable(cell->kind == INPUT_COMBO);
        combo->setFont(option.font);
        combo->setMaxVisibleItems(16);
        for (const std::string& entry : cell->listTexts) combo->addItem(ToQt(entry));
        if (combo->lineEdit()) combo->lineEdit()->setFont(option.font);
        GridHost* host = m_host;
        QPointer<QComboBox> guard(combo);
        // Choosing an entry ends the edit, as with an in-place list.
        connect(combo, &QComboBox::activated, combo, [host, guard](int) {
            if (guard) host->ListChosen(guard);
        });
        if (cell->kind == INPUT_DROPLIST) {
            // A drop list opens its list at once when it is on screen.
            QTimer::singleShot(0, combo, [guard]() {
                if (guard && guard->isVisible()) guard->showPopup();
            });
        }
        editor = combo;
    }
    // The editor shows the cell's colours, not the area beyond the cells it is a child of.
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, ColourOr(cell->bk, m_look->textBk));
    palette.setColor(QPalette::Text, ColourOr(cell->fg, m_look->text));
    editor->setPalette(palette);
    m_host->EditorOpened(editor, index.row(), index.column());
    return editor;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const GridCell* cell = m_look->model ? m_look->model->Cell(index.row(), index.column()) : nullptr;
    if (!cell) return;
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(cell->Display());
        line->selectAll();
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        int chosen = cell->listIndex;
        if (chosen < 0 || chosen >= combo->count()) chosen = combo->findText(cell->Display(), Qt::MatchExactly);
        combo->setCurrentIndex(chosen);
        if (combo->isEditable()) combo->setEditText(cell->Display());
    }
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    // The result is applied by the grid once the editor has closed, so that the grid's
    // notification may rebuild the table freely.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        m_host->EditorResult(index.row(), index.column(), FromQt(line->text()), -1);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const QString text = combo->currentText();
        int chosen = combo->currentIndex();
        if (combo->isEditable() && (chosen < 0 || combo->itemText(chosen) != text))
            chosen = combo->findText(text, Qt::MatchExactly);
        m_host->EditorResult(index.row(), index.column(), FromQt(text), chosen);
    }
}

void GridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex&) const {
    QRect r = option.rect.adjusted(0, 0, -1, -1);   // keep the grid lines visible
    if (qobject_cast<QComboBox*>(editor)) r.setHeight(std::max(r.height(), editor->sizeHint().height()));
    editor->setGeometry(r);
}

bool GridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index) {
    // Title tips: a text that is cut in its cell shows whole in a tool tip.
    if (event && event->type() == QEvent::ToolTip && m_look->model) {
        const GridCell* cell = m_look->model->Cell(index.row(), index.column());
        if (cell && !cell->text.empty()) {
            const QRect rect = TextRect(*cell, option.rect, *m_look);
            const int needed = option.fontMetrics.horizontalAdvance(cell->Display());
            if (needed > rect.width()) {
                QToolTip::showText(event->globalPos(), cell->Display(), view, option.rect);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void GridDelegate::Finish(QWidget* editor, bool commit) {
    if (!editor) return;
    if (commit) emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// ====================================================================== view

GridView::GridView(ViewRole role, GridHost* host, QWidget* parent)
    : QTableView(parent), m_role(role), m_host(host) {
    setShowGrid(false);   // the delegate draws the lines in the grid's colour
    setWordWrap(false);
    setCornerButtonEnabled(false);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setMinimumSectionSize(0);
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setHighlightSections(false);
    }
    horizontalHeader()->setDefaultSectionSize(64);
    verticalHeader()->setDefaultSectionSize(22);
    // Rows scroll whole, columns (some are wide) by pixels; the fixed views hide the same
    // rows and columns as the body, so their scroll values match the body's either way.
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerItem);
    setSelectionMode(NoSelection);
    setTabKeyNavigation(true);
    if (role == ViewRole::Body) {
        setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
        setFocusPolicy(Qt::StrongFocus);
    } else {
        setEditTriggers(NoEditTriggers);
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAutoScroll(false);
        viewport()->setMouseTracking(true);   // the resize cursor over cell borders
    }
}

void GridView::SetDelegate(GridDelegate* delegate) {
    m_delegate = delegate;
    setItemDelegate(delegate);
}

void GridView::mousePressEvent(QMouseEvent* e) { m_host->MousePress(this, e); }
void GridView::mouseMoveEvent(QMouseEvent* e) { m_host->MouseMove(this, e); }
void GridView::mouseReleaseEvent(QMouseEvent* e) { m_host->MouseRelease(this, e); }
void GridView::mouseDoubleClickEvent(QMouseEvent* e) { m_host->MouseDoubleClick(this, e); }

void GridView::keyPressEvent(QKeyEvent* e) {
    if (!m_host->KeyPress(this, e)) QTableView::keyPressEvent(e);
}

void GridView::wheelEvent(QWheelEvent* e) { m_host->Wheel(this, e); }

void GridView::focusInEvent(QFocusEvent* e) {
    // Gaining the focus picks no focus cell of its own: the cell is the user's or the page's.
    if (!currentIndex().isValid()) {
        QAbstractScrollArea::focusInEvent(e);
        viewport()->update();
        return;
    }
    QTableView::focusInEvent(e);
}

bool GridView::viewportEvent(QEvent* e) {
    const bool result = QTableView::viewportEvent(e);
    if (e->type() == QEvent::Resize) m_host->ViewportResized(this);
    return result;
}

void GridView::startDrag(Qt::DropActions supportedActions) {
    // Without a selection the focus cell is what is dragged.
    if (!selectionModel() || selectionModel()->selectedIndexes().isEmpty()) {
        const QModelIndex current = currentIndex();
        if (!current.isValid() || !(model()->flags(current) & Qt::ItemIsDragEnabled)) return;
        QMimeData* data = model()->mimeData({current});
        if (!data) return;
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(supportedActions & Qt::CopyAction ? Qt::CopyAction : supportedActions, Qt::CopyAction);
        return;
    }
    QTableView::startDrag(supportedActions);
}

void GridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Moving to the next cell after an edit is the grid's choice, not the view's.
    QTableView::closeEditor(editor, hint == QAbstractItemDelegate::SubmitModelCache ||
                                            hint == QAbstractItemDelegate::RevertModelCache
                                        ? hint
                                        : QAbstractItemDelegate::NoHint);
    m_host->EditorClosed(editor);
}

}  // namespace qb3fdz::grid
