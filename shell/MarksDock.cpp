/*
 * Shows the places of all watched mark sessions in one list and keeps it in step with them. A
 * session's placesChanged queues a refill, which rebuilds the rows from Places and MarkText;
 * placeShown makes the matching row current. Each row stores its session's index and its page, row
 * and column, and Activated turns these back into a place and emits it for the receiver to go to.
 * While the dock is hidden no refill is queued; becoming visible queues one.
 */
#include "shell/MarksDock.h"

#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <tuple>

#include <qb3fdz/text.h>

#include "pages/DZForm.h"
#include "shell/DZFrame.h"
#include "ui/QtText.h"

using qb3fdz::shell::MarkedPlace;
using qb3fdz::shell::MarkSession;

namespace {

constexpr int kSessionRole = Qt::UserRole;        // index into the watched sessions
constexpr int kPlaceRole = Qt::UserRole + 1;      // page, row, column

}  // namespace

CMarksDock::CMarksDock(CDZFrame* frame) : QDockWidget(QString::fromUtf8("差异和警告"), frame), m_frame(frame) {
    setObjectName(QStringLiteral("marksDock"));
    setAllowedAreas(Qt::AllDockWidgetAreas);
    // Changes that came while the dock was hidden were not listed, so showing it has to queue a
    // refill.
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible) ScheduleRefill();
    });
}

QTreeWidget* CMarksDock::List() {
    // Later calls return the same widget, so callers can use List() without testing m_list for
    // null.
    if (m_list) return m_list;
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("marksList"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    m_list->setColumnCount(ColumnCount);
    m_list->setHeaderLabels({QString::fromUtf8("类别"), QString::fromUtf8("页"), QString::fromUtf8("通道"),
                             QString::fromUtf8("判据"), QString::fromUtf8("说明")});
    m_list->header()->setStretchLastSection(true);
    setWidget(m_list);
    // itemActivated covers a double click and Enter (and a single click where the style says so).
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { Activated(item); });
    return m_list;
}

void CMarksDock::setVisible(bool visible) {
    if (visible) List();
    QDockWidget::setVisible(visible);
}

void CMarksDock::Watch(MarkSession* session) {
    if (!session || std::find(m_sessions.begin(), m_sessions.end(), session) != m_sessions.end()) return;
    // Entries are added but not removed, so the index stored in a row keeps naming the same
    // session. A destroyed session leaves a null QPointer, which Refill and Activated test for.
    m_sessions.emplace_back(session);
    connect(session, &MarkSession::placesChanged, this, &CMarksDock::ScheduleRefill);
    connect(session, &MarkSession::placeShown, this,
            [this, session](const MarkedPlace& place) { Follow(session, place); });
    ScheduleRefill();
}

void CMarksDock::ScheduleRefill() {
    // The marks change after every edit: a hidden list is filled when it is shown.
    if (isHidden() || m_refillQueued) return;
    // Several sessions may report changes in the same event; they share one refill.
    m_refillQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refillQueued = false;
        Refill();
    });
}

void CMarksDock::Refill() {
    struct Row {
        MarkedPlace place;
        int session;
    };
    std::vector<Row> rows;
    for (std::size_t s = 0; s < m_sessions.size(); ++s)
        if (const MarkSession* session = m_sessions[s])
            for (const MarkedPlace& place : session->Places()) rows.push_back({place, int(s)});
    // Places compare by page, row and column only. When two sessions mark the same cell, the
    // stable sort keeps their rows in the order in which the sessions were watched.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.place < b.place; });

    // The row that was current stays current when it is still listed.
    QTreeWidget* list = List();
    // Read before clear(), which deletes the items. The value stays invalid when no row was
    // current.
    QVariant current;
    if (const QTreeWidgetItem* item = list->currentItem()) current = item->data(0, kPlaceRole);

    list->clear();
    QList<QTreeWidgetItem*> items;
    QTreeWidgetItem* keep = nullptr;
    for (const Row& row : rows) {
        const MarkSession* session = m_sessions[std::size_t(row.session)];
        const CDZForm* page = m_frame->Page(row.place.page);
        if (!page) continue;
        std::string mark = session->MarkText(row.place.grid, row.place.row, row.place.column);
        // A mark can have several lines, but the rows share one height, so the cell shows them
        // joined by spaces. The tool tip keeps the line breaks.
        std::replace(mark.begin(), mark.end(), '\n', ' ');
        auto* item = new QTreeWidgetItem;
        item->setText(KindColumn, session->Noun());
        item->setText(TabColumn, m_frame->TabBar() ? m_frame->TabBar()->tabText(row.place.page) : QString());
        item->setText(ChannelColumn, qb3fdz::ToQt(page->RowName(row.place.row)));
        item->setText(CriterionColumn, qb3fdz::ToQt(page->ColumnName(row.place.column)));
        item->setText(MarkColumn, qb3fdz::ToQt(mark));
        item->setToolTip(MarkColumn, qb3fdz::ToQt(session->MarkText(row.place.grid, row.place.row, row.place.column)));
        // Activated and Follow rely on this order of page, row and column.
        const QVariantList where{row.place.page, row.place.row, row.place.column};
        item->setData(0, kSessionRole, row.session);
        item->setData(0, kPlaceRole, where);
        if (current.isValid() && current == QVariant(where)) keep = item;
        items.push_back(item);
    }
    list->addTopLevelItems(items);
    if (keep) list->setCurrentItem(keep);
    // The last column is left out because it stretches to fill the remaining width.
    for (int c = 0; c < MarkColumn; ++c) list->resizeColumnToContents(c);
}

void CMarksDock::Activated(QTreeWidgetItem* item) {
    if (!item) return;
    const int s = item->data(0, kSessionRole).toInt();
    const QVariantList where = item->data(0, kPlaceRole).toList();
    // A row can outlive its session until the next refill, so the pointer is tested as well as the
    // index.
    if (s < 0 || std::size_t(s) >= m_sessions.size() || !m_sessions[std::size_t(s)] || where.size() != 3) return;
    MarkedPlace place;
    place.page = where[0].toInt();
    place.row = where[1].toInt();
    place.column = where[2].toInt();
    // The grid is not stored in the row but looked up again from the page, so no old pointer is
    // passed on.
    if (const CDZForm* page = m_frame->Page(place.page)) place.grid = page->Grid();
    emit placeActivated(m_sessions[std::size_t(s)], place);
}

void CMarksDock::Follow(const MarkSession* session, const MarkedPlace& place) {
    if (isHidden()) return;
    // A walk refreshes the marks just before it shows a place, so the refill queued by
    // placesChanged has not run yet and the new place might have no row. The queued refill still
    // runs later.
    if (m_refillQueued) Refill();   // the rows as the marks stand, before one is chosen
    QTreeWidget* list = List();
    const QVariant where = QVariantList{place.page, place.row, place.column};
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        const int s = item->data(0, kSessionRole).toInt();
        // The place alone is not enough: a difference and a warning can share a cell, and the row
        // of the session that walked is the one wanted.
        if (item->data(0, kPlaceRole) == where && s >= 0 && std::size_t(s) < m_sessions.size() &&
            m_sessions[std::size_t(s)] == session) {
            list->setCurrentItem(item);
            list->scrollToItem(item);
            return;
        }
    }
}
