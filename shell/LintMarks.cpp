/*
 * Checks the settings as the window shows them and marks the cells that have findings. Edits,
 * model changes and tab switches call ScheduleRefresh(), which folds them into one Refresh() on
 * the event loop. Refresh() lays the live cell values over a copy of the working record, checks
 * that copy and keeps the marks and the grid of each shown finding, from which the status text and
 * MarkText() are answered. ApplyWarnings() stands apart: it checks the record it is given and
 * reads no cells.
 */
#include "shell/LintMarks.h"

#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <tuple>

#include <qb3fdz/text.h>

#include "grid/GridModel.h"
#include "pages/DZForm.h"
#include "shell/DZDoc.h"
#include "shell/DZFrame.h"
#include "ui/QtText.h"

namespace qb3fdz::shell {

std::string ApplyWarnings(CQB3FDZFile& working) {
    const std::vector<LintFinding> findings = LintSettings(working);
    if (findings.empty()) return {};
    std::string text = Format(GBK("定值检查有 %zu 项警告（不影响设置）：").c_str(), findings.size());
    for (const LintFinding& f : findings) text += "\n" + f.message;
    return text;
}

namespace {

using Key = std::tuple<int, int, const CriterionInfo*>;   // section, index, criterion

// The criterion's address is part of the key, so a finding and a cell match only when both point
// to the same CriterionInfo object.
Key KeyOf(const CriterionInfo* info, int index) { return {int(info->section), index, info}; }

// The criteria that the check reads and a page's cells may change before they are saved.
bool Checked(const CriterionInfo& info) {
    return info.section == Section::AC || info.section == Section::FQ ||
           (info.section == Section::TRM && info.bit == 0);
}

}  // namespace

// The frame is the parent, so Qt deletes the session with it. Of() finds the session by the object
// name set here.
LintSession::LintSession(CDZFrame* frame) : QObject(frame), m_frame(frame) {
    setObjectName(QStringLiteral("lintSession"));
    m_status = new QLabel(frame);
    m_status->setObjectName(QStringLiteral("lintStatus"));
    frame->statusBar()->insertPermanentWidget(0, m_status);
    // The count follows the page in front at once; the check itself runs on the event loop.
    connect(frame->TabBar(), &QTabBar::currentChanged, this, [this] {
        m_status->setText(ToQt(StatusText()));
        ScheduleRefresh();
    });
    // Watch() is called only here, so the frame needs its pages before the session is created.
    for (int p = 0; p < frame->PageCount(); ++p) Watch(frame->Page(p));
    ScheduleRefresh();
}

LintSession* LintSession::Of(CDZFrame* frame, bool create) {
    if (!frame) return nullptr;
    auto* session = frame->findChild<LintSession*>(QStringLiteral("lintSession"), Qt::FindDirectChildrenOnly);
    if (!session && create) session = new LintSession(frame);
    return session;
}

// A page already in m_watched is skipped, since connecting it twice would run each slot twice.
void LintSession::Watch(CDZForm* page) {
    if (!page || !page->Grid() || std::find(m_watched.begin(), m_watched.end(), page) != m_watched.end()) return;
    m_watched.push_back(page);
    connect(page->Grid(), &CGridCtrl::editEnded, this, &LintSession::ScheduleRefresh);
    connect(page->Grid(), &CGridCtrl::columnClicked, this, &LintSession::ScheduleRefresh);
    connect(page->Grid()->Model(), &QAbstractItemModel::dataChanged, this, [this] {
        // Changes that arrive while Refresh() sets the marks are ignored; otherwise marking could
        // queue the next refresh without end.
        if (!m_refreshing) ScheduleRefresh();
    });
    connect(page->Grid()->Model(), &QAbstractItemModel::modelReset, this, &LintSession::ScheduleRefresh);
}

void LintSession::ScheduleRefresh() {
    if (m_refreshQueued) return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before Refresh() runs, so that a request made during the refresh is queued and
        // not lost.
        m_refreshQueued = false;
        Refresh();
    });
}

void LintSession::Refresh() {
    CDZDoc* doc = m_frame->Document();
    if (!doc || !doc->WorkingFile()->FDZFile()) return;
    // The working record with what the pages' cells hold now.
    CQB3FDZFile live;
    if (!live.Copy(doc->WorkingFile())) return;
    const std::vector<ShownCriterion> shown = ShownCriteria(m_frame);
    // The map points into shown, which must stay unchanged until the marks are built. If two cells
    // show the same criterion, the later one gets the mark.
    std::map<Key, const ShownCriterion*> cellOf;
    for (const ShownCriterion& s : shown) {
        cellOf[KeyOf(s.cell.info, s.cell.index)] = &s;
        if (Checked(*s.cell.info)) SetCriterion(live, *s.cell.info, s.cell.index, s.live);
    }
    m_findings = LintSettings(live);

    std::map<CellKey, std::string> marks;
    m_findingGrids.clear();
    for (const LintFinding& f : m_findings) {
        const auto it = cellOf.find(KeyOf(f.info, f.index));
        if (it == cellOf.end()) continue;   // a criterion no page shows: Apply still lists it
        const ShownCriterion& s = *it->second;
        // The value cell is preferred: value column 3 gives 3, value column -1 with switch column
        // 1 gives 1. With both negative the finding gets no mark and is not counted for the page.
        const int column = s.cell.valueColumn >= 0 ? s.cell.valueColumn : s.cell.switchColumn;
        if (column < 0) continue;
        m_findingGrids.push_back(s.grid);
        std::string& text = marks[{s.grid, s.cell.row, column}];
        text += (text.empty() ? "" : "\n") + f.message;
    }
    m_refreshing = true;
    // The old marks are still needed here, so m_marks is replaced only afterwards. The predicate
    // compares the grid's address with those of the present pages and does not dereference it.
    ApplyCellMarks(m_marks, marks, grid::LintMarkRole, [this](const CGridCtrl* g) {
        for (int p = 0; p < m_frame->PageCount(); ++p)
            if (m_frame->Page(p) && m_frame->Page(p)->Grid() == g) return true;
        return false;
    });
    m_marks = std::move(marks);
    m_refreshing = false;
    m_status->setText(ToQt(StatusText()));
}

int LintSession::PageFindingCount() const {
    const CDZForm* page = m_frame->ActivePage();
    if (!page || !page->Grid()) return 0;
    // Each marked finding has one entry, so entries A, A, B give 2 when grid A is in front, even
    // if both findings share a cell.
    return int(std::count(m_findingGrids.begin(), m_findingGrids.end(), page->Grid()));
}

std::string LintSession::StatusText() const {
    const int count = PageFindingCount();
    return count ? Format(GBK("定值检查：本页 %d 项警告").c_str(), count) : std::string();
}

std::string LintSession::MarkText(const CGridCtrl* grid, int row, int column) const {
    const auto it = m_marks.find({grid, row, column});
    return it == m_marks.end() ? std::string() : it->second;
}

}  // namespace qb3fdz::shell
