#include "grid/GridView.h"

#include <QComboBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <array>
#include <cmath>

namespace qb3fdz::grid {

namespace {

constexpr int kTextMargin = 3;   // pixels between the cell border and its text
constexpr int kImageGap = 2;     // pixels between an image and the text after it
constexpr int kMarkSize = 7;     // legs of the marks' triangles: big enough to be seen at a glance

void DrawMark(QPainter* painter, const QPoint& corner, int dx, int dy, const QColor& colour) {
    const QPoint pts[3] = {QPoint(corner.x() + dx, corner.y()), corner, QPoint(corner.x(), corner.y() + dy)};
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->drawPolygon(pts, 3);
}

}  // namespace

// ====================================================================== delegate

GridDelegate::GridDelegate(bool editing, QAbstractItemView* view)
    : QStyledItemDelegate(view), m_view(view), m_editing(editing) {}

QRect GridDelegate::TextRect(const QRect& cellRect, const QPixmap& image, bool hasText) {
    QRect rect = cellRect.adjusted(kTextMargin, 1, -kTextMargin - 1, -2);
    if (!image.isNull() && hasText) rect.setLeft(rect.left() + int(image.deviceIndependentSize().width()) + kImageGap);
    return rect;
}

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    // Qt's roles of a cell in one call to the model: Qt's own asks role by role, and a table
    // of this size is painted far more often than it changes.
    std::array<QModelRoleData, 4> roles = {QModelRoleData(Qt::DisplayRole), QModelRoleData(Qt::TextAlignmentRole),
                                           QModelRoleData(Qt::BackgroundRole), QModelRoleData(Qt::ForegroundRole)};
    index.multiData(roles);
    option->index = index;
    option->text = roles[0].data().toString();
    if (!option->text.isEmpty()) option->features |= QStyleOptionViewItem::HasDisplay;
    option->displayAlignment = roles[1].data().value<Qt::Alignment>();
    option->backgroundBrush = roles[2].data().value<QColor>();
    const QColor text = roles[3].data().value<QColor>();
    if (option->palette.color(QPalette::Text) != text) option->palette.setColor(QPalette::Text, text);
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!index.isValid()) return;
    // The option gives the cell's text, alignment and colours; the grid's own roles add its
    // image, how the text is cut, and the marks drawn on top.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    std::array<QModelRoleData, 6> roles = {
        QModelRoleData(FormatRole),      QModelRoleData(Qt::DecorationRole), QModelRoleData(ModifiedRole),
        QModelRoleData(CompareMarkRole), QModelRoleData(LintMarkRole),       QModelRoleData(FixedRole),
    };
    index.multiData(roles);
    const QString& text = opt.text;
    const UINT format = UINT(roles[0].data().toUInt());
    const QPixmap image = roles[1].data().value<QPixmap>();
    const QRect r = opt.rect;

    painter->save();
    painter->fillRect(r, opt.backgroundBrush);

    if (!image.isNull()) {
        const QSizeF size = image.deviceIndependentSize();
        const QRect area = r.adjusted(kTextMargin, 0, -kTextMargin - 1, -1);
        int x = area.left();
        if (text.isEmpty()) {   // an image alone follows the cell's alignment
            if (opt.displayAlignment & Qt::AlignRight) x = area.right() + 1 - int(size.width());
            else if (opt.displayAlignment & Qt::AlignHCenter) x = area.left() + (area.width() - int(size.width())) / 2;
        }
        const int y = (opt.displayAlignment & Qt::AlignVCenter) ? r.top() + (r.height() - 1 - int(size.height())) / 2
                                                                : r.top() + 1;
        painter->drawPixmap(QPoint(x, y), image);
    }
    if (!text.isEmpty()) {
        const QRect textRect = TextRect(r, image, true);
        painter->setPen(opt.palette.color(QPalette::Text));
        painter->setFont(opt.font);
        if (format & FMT_SINGLELINE) {
            const QString shown = (format & FMT_END_ELLIPSIS) && !Fits(opt.font, text, textRect.width())
                                      ? opt.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width())
                                      : text;
            const QStaticText& laidOut = LaidOut(opt.font, shown);
            const QSizeF size = laidOut.size();
            QPointF at(textRect.topLeft());
            if (opt.displayAlignment & Qt::AlignRight) at.rx() += textRect.width() - size.width();
            else if (opt.displayAlignment & Qt::AlignHCenter) at.rx() += (textRect.width() - size.width()) / 2;
            if (opt.displayAlignment & Qt::AlignVCenter) at.ry() += (textRect.height() - size.height()) / 2;
            else if (opt.displayAlignment & Qt::AlignBottom) at.ry() += textRect.height() - size.height();
            at.ry() = std::round(at.y());   // on a whole pixel row, as a text drawn in a rectangle
            if (size.width() > textRect.width()) {
                // A text wider than its cell (one not cut with an ellipsis) stays inside it.
                painter->save();
                painter->setClipRect(textRect, Qt::IntersectClip);
                painter->drawStaticText(at, laidOut);
                painter->restore();
            } else {
                painter->drawStaticText(at, laidOut);
            }
        } else {
            painter->drawText(textRect, int(opt.displayAlignment | Qt::TextWordWrap), text);
        }
    }

    // Grid lines: each cell draws its right and bottom border (one-pixel fills, the same
    // pixels as lines and much cheaper).
    painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), m_gridLine);
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), m_gridLine);

    if (roles[2].data().toBool())   // the value differs from the file's
        DrawMark(painter, QPoint(r.right() - 1, r.top()), -kMarkSize, kMarkSize, QColor(220, 0, 0));
    if (roles[3].data().toBool())   // the value differs from a compared file's
        DrawMark(painter, r.topLeft(), kMarkSize, kMarkSize, QColor(0, 0, 230));
    if (roles[4].data().toBool())   // the settings check warns about the value
        DrawMark(painter, QPoint(r.left(), r.bottom() - 1), kMarkSize, -kMarkSize, QColor(240, 200, 0));

    if (!roles[5].data().toBool() && m_view && m_view->currentIndex() == index) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QColor(0, 0, 0), 1));
        painter->drawRect(r.adjusted(1, 1, -2, -2));
    }
    painter->restore();
}

void GridDelegate::KeepFont(const QFont& font) const {
    if (font == m_measuredFont) return;
    m_measuredFont = font;
    m_advances.clear();
    m_laidOut.clear();
}

const QStaticText& GridDelegate::LaidOut(const QFont& font, const QString& text) const {
    KeepFont(font);
    auto it = m_laidOut.find(text);
    if (it == m_laidOut.end()) {
        if (m_laidOut.size() >= kMeasuredTexts) m_laidOut.clear();
        QStaticText laidOut(text);
        laidOut.setTextFormat(Qt::PlainText);   // a cell's text is never markup
        laidOut.prepare(QTransform(), font);
        it = m_laidOut.insert(text, laidOut);
    }
    return *it;
}

bool GridDelegate::Fits(const QFont& font, const QString& text, int width) const {
    // A text with the mark of several lengths is the elision's own business.
    if (text.contains(QChar(0x9C))) return false;
    KeepFont(font);
    auto it = m_advances.constFind(text);
    if (it == m_advances.cend()) {
        if (m_advances.size() >= kMeasuredTexts) m_advances.clear();
        it = m_advances.insert(text, QFontMetricsF(font).horizontalAdvance(text));
    }
    return *it <= width;   // exactly the comparison by which elidedText keeps a text whole
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Sizes are the grid's own; nothing is sized to its contents.
    return QSize(64, 22);
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    if (!m_editing || !index.data(EditableRole).toBool()) return nullptr;
    const int kind = index.data(InputKindRole).toInt();
    QWidget* editor = nullptr;
    if (kind == INPUT_EDIT) {
        auto* line = new QLineEdit(parent);
        line->setFrame(false);
        line->setFont(option.font);
        line->setAlignment((index.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask) |
                           Qt::AlignVCenter);
        editor = line;
    } else {
        auto* combo = new QComboBox(parent);
        combo->setEditable(kind == INPUT_COMBO);
        combo->setFont(option.font);
        combo->setMaxVisibleItems(16);
        combo->addItems(index.data(ListTextsRole).toStringList());
        if (combo->lineEdit()) combo->lineEdit()->setFont(option.font);
        QPointer<QComboBox> guard(combo);
        // Choosing an entry ends the edit, as with an in-place list.
        connect(combo, &QComboBox::activated, combo, [this, guard](int) {
            if (guard) emit listChosen(guard);
        });
        if (kind == INPUT_DROPLIST) {
            // A drop list opens its list at once when it is on screen.
            QTimer::singleShot(0, combo, [guard]() {
                if (guard && guard->isVisible()) guard->showPopup();
            });
        }
        editor = combo;
    }
    // The editor shows the cell's colours, not the area beyond the cells it is a child of.
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, index.data(Qt::BackgroundRole).value<QColor>());
    palette.setColor(QPalette::Text, index.data(Qt::ForegroundRole).value<QColor>());
    editor->setPalette(palette);
    emit editorOpened(editor, index);
    return editor;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(text);
        line->selectAll();
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        int chosen = index.data(ListIndexRole).toInt();
        if (chosen < 0 || chosen >= combo->count()) chosen = combo->findText(text, Qt::MatchExactly);
        combo->setCurrentIndex(chosen);
        if (combo->isEditable()) combo->setEditText(text);
    }
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (!m_editing) return;
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        model->setData(index, line->text(), Qt::EditRole);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const QString text = combo->currentText();
        int chosen = combo->currentIndex();
        if (combo->isEditable() && (chosen < 0 || combo->itemText(chosen) != text))
            chosen = combo->findText(text, Qt::MatchExactly);
        // An entry is chosen by its place in the list (two entries may read the same).
        if (chosen >= 0) model->setData(index, chosen, ListChoiceRole);
        else model->setData(index, text, Qt::EditRole);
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
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        // The cell's own tool tip; without one, a text that is cut in its cell shows whole.
        QString tip = index.data(Qt::ToolTipRole).toString();
        if (tip.isEmpty()) {
            const QString text = index.data(Qt::DisplayRole).toString();
            const QPixmap image = index.data(Qt::DecorationRole).value<QPixmap>();
            if (!text.isEmpty() && option.fontMetrics.horizontalAdvance(text) > TextRect(option.rect, image, true).width())
                tip = text;
        }
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view, option.rect);
            return true;
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool GridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem&,
                               const QModelIndex& index) {
    if (!m_editing || !event || !model || index.data(InputKindRole).toInt() != INPUT_TOGGLE) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The press goes on to make the cell current, as on any cell.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) model->setData(index, true, ToggleRole);
        return false;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier) return false;
        model->setData(index, true, ToggleRole);
        return true;
    }
    default: return false;
    }
}

void GridDelegate::Finish(QWidget* editor, bool commit) {
    if (!editor) return;
    if (commit) emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// ====================================================================== view

GridView::GridView(ViewRole role, GridHost* host, QWidget* parent)
    : QTableView(parent), m_role(role), m_host(host), m_delegate(new GridDelegate(role == ViewRole::Body, this)),
      m_body(role == ViewRole::Body ? this : qobject_cast<GridView*>(parent)) {
    setItemDelegate(m_delegate);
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
    // The one selected cell is the current one, so that a click on the current cell is Qt's
    // SelectedClicked; the delegate paints no selection.
    setSelectionMode(SingleSelection);
    setTabKeyNavigation(true);
    if (role == ViewRole::Body) {
        setEditTriggers(SelectedClicked | DoubleClicked | EditKeyPressed | AnyKeyPressed);
        setFocusPolicy(Qt::StrongFocus);
    } else {
        setEditTriggers(NoEditTriggers);
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAutoScroll(false);
    }
}

void GridView::mousePressEvent(QMouseEvent* e) {
    // The fixed column's cells are never current: a press there is only a click.
    if (m_role == ViewRole::Body) QTableView::mousePressEvent(e);
    const QModelIndex index = indexAt(e->position().toPoint());
    if (index.isValid()) m_host->CellPressed(this, index, e->button());
}

void GridView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (m_role != ViewRole::Body) {
        mousePressEvent(e);   // a second click
        return;
    }
    // Qt's double click, also where its first press went elsewhere (Qt would take it for a
    // press): the cell becomes current and the double click reaches the delegate and the editor.
    const QModelIndex index = indexAt(e->position().toPoint());
    if (!index.isValid()) return;
    if (index != currentIndex()) selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    if (e->button() == Qt::LeftButton) edit(index, DoubleClicked, e);
    m_host->CellPressed(this, index, e->button());
}

bool GridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // A click on the current cell opens its editor at once: Qt would wait for a double click,
    // which here opens the same editor.
    if (trigger == SelectedClicked && (editTriggers() & SelectedClicked) && state() != EditingState)
        return QTableView::edit(index, EditKeyPressed, event);
    return QTableView::edit(index, trigger, event);
}

void GridView::keyPressEvent(QKeyEvent* e) {
    if (!m_host->KeyPress(this, e)) QTableView::keyPressEvent(e);
}

void GridView::wheelEvent(QWheelEvent* e) {
    // Only the body scrolls; the fixed view follows it.
    if (m_body) m_body->ScrollWheel(e);
}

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

void GridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Moving to the next cell after an edit is the grid's choice, not the view's.
    QTableView::closeEditor(editor, hint == QAbstractItemDelegate::SubmitModelCache ||
                                            hint == QAbstractItemDelegate::RevertModelCache
                                        ? hint
                                        : QAbstractItemDelegate::NoHint);
    m_host->EditorClosed(editor, hint == QAbstractItemDelegate::SubmitModelCache  ? GridHost::After::Down
                                 : hint == QAbstractItemDelegate::EditNextItem     ? GridHost::After::Next
                                 : hint == QAbstractItemDelegate::EditPreviousItem ? GridHost::After::Previous
                                                                                   : GridHost::After::Stay);
}

}  // namespace qb3fdz::grid
