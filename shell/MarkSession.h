// What the compare marks and the settings check's warnings share: a session of the frame that
// watches every page's cells, marks again on the event loop after each change, and can be
// walked from one marked place to the next across the tabs.
#pragma once

#include <QObject>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "grid/GridModel.h"

class CDZForm;
class CDZFrame;
class CGridCtrl;

namespace qb3fdz::shell {

using CellKey = std::tuple<const CGridCtrl*, int, int>;   // grid, row, column

// A marked place of the window, in the order a walk visits them: tab, row, column.
struct MarkedPlace {
    int page = 0;
    int row = 0;
    int column = 0;
    const CGridCtrl* grid = nullptr;
    auto operator<=>(const MarkedPlace& o) const { return std::tie(page, row, column) <=> std::tie(o.page, o.row, o.column); }
    bool operator==(const MarkedPlace& o) const { return page == o.page && row == o.row && column == o.column; }
};

class MarkSession : public QObject {
    Q_OBJECT
public:
    // Marks again from the cells as they stand now.
    virtual void Refresh() = 0;
    // Refresh on the event loop, once for any number of changes before it runs.
    void ScheduleRefresh();

    // The marked places in walking order, one per difference or warning.
    const std::vector<MarkedPlace>& Places() const { return m_places; }
    // Goes to the next (step +1) or previous (-1) place after the current cell, across tabs and
    // round the end; the page being left is saved as for a click on its tab. The status bar
    // then says where: "第 n/N 处差异（模拟量通道）". False when there is no place, or the page
    // in front could not be left.
    bool Walk(int step);
    // Goes to one place (as a walk does, saving the page being left), and says in the status bar
    // which place of how many it is. False when it is no longer marked or its page could not be
    // reached.
    bool GoTo(const MarkedPlace& place);
    // What a place is, UTF-8: "差异" or "警告".
    QString Noun() const { return QString::fromUtf8(m_noun); }
    // The status text of the walk at place position (0-based), GBK.
    std::string WalkText(std::size_t position) const;
    // The cell's mark line (GBK), empty when it has none.
    std::string MarkText(const CGridCtrl* grid, int row, int column) const;

signals:
    // The marks were set again (the places may be the same).
    void placesChanged();
    // A walk or GoTo went to this place.
    void placeShown(const qb3fdz::shell::MarkedPlace& place);

protected:
    // noun names a place in the walk's texts ("差异", "警告"), UTF-8.
    MarkSession(CDZFrame* frame, const QString& objectName, grid::Role mark, const char* noun);
    // The session of the frame with objectName, if it was made.
    static MarkSession* Find(CDZFrame* frame, const QString& objectName);
    // Whether a refresh is wanted now (a comparison only while one is active).
    virtual bool Wanted() const { return true; }
    void WatchPages();
    // Puts the marks (cell -> its tool-tip line) on the cells and takes them off every other
    // cell that had one; the places are what a walk visits (in any order: they are sorted).
    void SetMarks(std::map<CellKey, std::string> marks, std::vector<MarkedPlace> places);
    // The tab of a page's settings table, -1 when the grid is no longer one of the window's.
    int PageOf(const CGridCtrl* grid) const;
    bool Refreshing() const { return m_refreshing; }

    CDZFrame* m_frame;

private:
    // Shows the place at position (a valid one) and says so in the status bar.
    bool Show(std::size_t position);

    grid::Role m_mark;
    const char* m_noun;
    bool m_refreshQueued = false;
    bool m_refreshing = false;   // the session's own changes of the cells
    std::map<CellKey, std::string> m_marks;
    std::vector<MarkedPlace> m_places;
    std::vector<const CDZForm*> m_watched;
};

}  // namespace qb3fdz::shell
