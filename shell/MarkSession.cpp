/*
 * Keeps a set of marked cells and a sorted list of their places, and moves the focus from one
 * place to another. A change in a watched page queues one refresh; a derived class works out the
 * marks in Refresh and passes them to SetMarks, which writes them to the grid models, replaces
 * m_marks and m_places and emits placesChanged. Walk and GoTo refresh first, search the sorted
 * places, and leave the tab switch and the focus to Show. Edits in a page lead to a refresh once
 * WatchPages has seen that page.
 */
#include "shell/MarkSession.h"

#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <memory>

#include <qb3fdz/text.h>

#include "pages/DZForm.h"
#include "shell/DZFrame.h"
#include "ui/QtText.h"

namespace qb3fdz::shell {

MarkSession::MarkSession(CDZFrame* frame, const QString& objectName, grid::Role mark, const char* noun)
    : QObject(frame), m_frame(frame), m_mark(mark), m_noun(noun) {
    setObjectName(objectName);
    frame->WatchMarkSession(this);   // the list of differences and warnings shows this session's places
}

MarkSession* MarkSession::Find(CDZFrame* frame, const QString& objectName) {
    return frame ? frame->findChild<MarkSession*>(objectName, Qt::FindDirectChildrenOnly) : nullptr;
}

void MarkSession::WatchPages() {
    for (int p = 0; p < m_frame->PageCount(); ++p) {
        CDZForm* page = m_frame->Page(p);
        // Pages already in m_watched are skipped, so this can be called again when pages are added
        // without connecting the same grid twice.
        if (!page || !page->Grid() || std::find(m_watched.begin(), m_watched.end(), page) != m_watched.end()) continue;
        m_watched.push_back(page);
        connect(page->Grid(), &CGridCtrl::editEnded, this, &MarkSession::ScheduleRefresh);
        connect(page->Grid(), &CGridCtrl::columnClicked, this, &MarkSession::ScheduleRefresh);
        // Fills, commands and undo change cells through the model: the marks follow them too.
        connect(page->Grid()->Model(), &QAbstractItemModel::dataChanged, this, [this] {
            // SetMarks changes the model too; without this test its own changes would queue a
            // refresh, which would set marks again, without end.
            if (!m_refreshing) ScheduleRefresh();
        });
        connect(page->Grid()->Model(), &QAbstractItemModel::modelReset, this, &MarkSession::ScheduleRefresh);
    }
}

void MarkSession::ScheduleRefresh() {
    if (!Wanted() || m_refreshQueued) return;
    // The flag stays set until the timer fires, so ten edits in one event give one Refresh. It is
    // cleared before Refresh runs, so a change made after that can queue another.
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        Refresh();
    });
}

int MarkSession::PageOf(const CGridCtrl* grid) const {
    for (int p = 0; p < m_frame->PageCount(); ++p)
        if (m_frame->Page(p) && m_frame->Page(p)->Grid() == grid) return p;
    return -1;
}

void MarkSession::SetMarks(std::map<CellKey, std::string> marks, std::vector<MarkedPlace> places) {
    m_refreshing = true;
    {
        // One batch per grid, made at its first change. The batches end with this block, while
        // m_refreshing is still true, so signals sent as they close do not queue a refresh.
        std::map<const CGridCtrl*, std::unique_ptr<grid::GridBatch>> batches;
        auto model = [&](const CGridCtrl* g) {
            grid::GridModel* m = g->Model();
            if (!batches.count(g)) batches[g] = std::make_unique<grid::GridBatch>(m);
            return m;
        };
        for (const auto& [key, line] : m_marks) {
            const auto& [g, row, column] = key;
            // Only marks missing from the new set are cleared. PageOf compares the pointer without
            // following it, so a grid that has left the window is skipped before its model is
            // touched.
            if (!marks.count(key) && PageOf(g) >= 0) model(g)->SetMark(row, column, m_mark, std::string());
        }
        for (const auto& [key, line] : marks) {
            const auto& [g, row, column] = key;
            model(g)->SetMark(row, column, m_mark, line);
        }
    }
    m_marks = std::move(marks);
    // Walk and GoTo use binary search, so the order is a must. Duplicates go because two equal
    // places would stop a walk twice at one cell and raise the total it reports.
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    m_places = std::move(places);
    m_refreshing = false;
    emit placesChanged();
}

std::string MarkSession::MarkText(const CGridCtrl* grid, int row, int column) const {
    const auto it = m_marks.find({grid, row, column});
    return it == m_marks.end() ? std::string() : it->second;
}

std::string MarkSession::WalkText(std::size_t position) const {
    if (position >= m_places.size()) return Format(GBK("没有%s").c_str(), Utf8ToGbk(m_noun).c_str());
    const MarkedPlace& place = m_places[position];
    const std::string tab = m_frame->TabBar() ? FromQt(m_frame->TabBar()->tabText(place.page)) : std::string();
    return Format(GBK("第 %d/%d 处%s（%s）").c_str(), int(position) + 1, int(m_places.size()),
                  Utf8ToGbk(m_noun).c_str(), tab.c_str());
}

bool MarkSession::Walk(int step) {
    Refresh();   // the places as the cells stand now, not as the last queued refresh left them
    if (m_places.empty()) {
        m_frame->statusBar()->showMessage(ToQt(WalkText(0)));
        return false;
    }
    const CDZForm* front = m_frame->ActivePage();
    const CGridCtrl* grid = front ? front->Grid() : nullptr;
    // Without a grid, row and column are -1, which sorts before every cell of the tab.
    const MarkedPlace here{m_frame->CurrentPage(), grid ? grid->GetFocusRow() : -1, grid ? grid->GetFocusColumn() : -1};
    std::size_t position = 0;
    // With places (0,2,3), (0,5,1) and (1,0,0) and the focus on (0,2,3), a step forward gives
    // position 1 and a step back wraps to position 2. The focus need not be on a marked cell.
    if (step > 0) {
        const auto next = std::upper_bound(m_places.begin(), m_places.end(), here);
        position = next == m_places.end() ? 0 : std::size_t(next - m_places.begin());
    } else {
        const auto before = std::lower_bound(m_places.begin(), m_places.end(), here);
        position = before == m_places.begin() ? m_places.size() - 1 : std::size_t(before - m_places.begin()) - 1;
    }
    return Show(position);
}

bool MarkSession::GoTo(const MarkedPlace& place) {
    Refresh();
    // The place may come from an older list. After the refresh it must match by page, row and
    // column; its grid is not compared.
    const auto it = std::lower_bound(m_places.begin(), m_places.end(), place);
    if (it == m_places.end() || !(*it == place)) {
        m_frame->statusBar()->showMessage(ToQt(Format(GBK("这处%s已不存在").c_str(), Utf8ToGbk(m_noun).c_str())));
        return false;
    }
    return Show(std::size_t(it - m_places.begin()));
}

bool MarkSession::Show(std::size_t position) {
    // Copied, since switching pages can run code that replaces m_places.
    const MarkedPlace place = m_places[position];
    if (place.page != m_frame->CurrentPage()) {
        m_frame->SwitchToPage(place.page);
        if (m_frame->CurrentPage() != place.page) return false;   // the page in front was refused
    }
    CGridCtrl* target = m_frame->ActivePage() ? m_frame->ActivePage()->Grid() : nullptr;
    if (!target) return false;
    target->SetFocusCell(place.row, place.column);
    target->setFocus();
    m_frame->statusBar()->showMessage(ToQt(WalkText(position)));
    emit placeShown(place);
    return true;
}

}  // namespace qb3fdz::shell
