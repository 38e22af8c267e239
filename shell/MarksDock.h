// The list of every compared difference and every warning of the settings check, in the
// window's order (tab, row, column), each with its tab, channel and criterion; activating a row
// goes to its cell as a walk does.
#pragma once

#include <QDockWidget>
#include <QPointer>
#include <vector>

#include "shell/MarkSession.h"

class CDZFrame;
class QTreeWidget;
class QTreeWidgetItem;

class CMarksDock : public QDockWidget {
    Q_OBJECT
public:
    enum Column { KindColumn, TabColumn, ChannelColumn, CriterionColumn, MarkColumn, ColumnCount };

    explicit CMarksDock(CDZFrame* frame);

    // Lists the session's places too, from now on.
    void Watch(qb3fdz::shell::MarkSession* session);
    // The list, made when first needed (shown or asked for): most windows never show it.
    QTreeWidget* List();
    // Lists the places as the sessions hold them now (done on the event loop after they change,
    // while the dock is shown).
    void Refill();
    // Shown, the dock has its list from the start, so that its first layout sizes the list.
    void setVisible(bool visible) override;

signals:
    // A row was activated (double click, Enter): the session's place it lists.
    void placeActivated(qb3fdz::shell::MarkSession* session, const qb3fdz::shell::MarkedPlace& place);

private:
    void ScheduleRefill();
    void Activated(QTreeWidgetItem* item);
    // Makes the row of a place current (a walk went there).
    void Follow(const qb3fdz::shell::MarkSession* session, const qb3fdz::shell::MarkedPlace& place);

    CDZFrame* m_frame;
    QTreeWidget* m_list = nullptr;
    std::vector<QPointer<qb3fdz::shell::MarkSession>> m_sessions;
    bool m_refillQueued = false;
};
