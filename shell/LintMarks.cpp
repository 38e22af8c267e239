/*
 * Checks the settings as they stand in the pages' cells and turns the warnings into cell marks,
 * places to walk to and a count in the status bar. Refresh copies the working record, puts the
 * cells' values over the copy, runs the check and maps each finding back to the cell that shows
 * its criterion. The grids noted on the way are what the status text counts, so that text is set
 * last. ApplyWarnings runs the same check on the record it is given and returns plain text.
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

// Criteria are told apart by address, so a cell and a finding meet only when both point to the
// same CriterionInfo object.
Key KeyOf(const CriterionInfo* info, int index) { return {int(info->section), index, info}; }

// The criteria that the check reads and a page's cells may change before they are saved.
bool Checked(const CriterionInfo& info) {
    return info.section == Section::AC || info.section == Section::FQ ||
           (info.section == Section::TRM && info.bit == 0);
}

}  // namespace

LintSession::LintSession(CDZFrame* frame)
    : MarkSession(frame, QStringLiteral("lintSession"), grid::LintMarkRole, "警告") {
    m_status = new QLabel(frame);
    m_status->setObjectName(QStringLiteral("lintStatus"));
    frame->statusBar()->insertPermanentWidget(0, m_status);
    // The count follows the page in front at once; the check itself runs on the event loop.
    connect(frame->TabBar(), &QTabBar::currentChanged, this, [this] {
        m_status->setText(ToQt(StatusText()));
        ScheduleRefresh();
    });
    WatchPages();
    ScheduleRefresh();
}

LintSession* LintSession::Of(CDZFrame* frame, bool create) {
    // The name must match the one the constructor passes on; otherwise an existing session would
    // not be found and create would add another.
    auto* session = static_cast<LintSession*>(Find(frame, QStringLiteral("lintSession")));
    if (!session && create && frame) session = new LintSession(frame);
    return session;
}

void LintSession::Refresh() {
    CDZDoc* doc = m_frame->Document();
    if (!doc || !doc->WorkingFile()->FDZFile()) return;
    // The working record with what the pages' cells hold now.
    CQB3FDZFile live;
    if (!live.Copy(doc->WorkingFile())) return;
    const std::vector<ShownCriterion> shown = ShownCriteria(m_frame);
    std::map<Key, const ShownCriterion*> cellOf;
    for (const ShownCriterion& s : shown) {
        // The map points into shown, which must stay unchanged until the findings are placed.
        cellOf[KeyOf(s.cell.info, s.cell.index)] = &s;
        if (Checked(*s.cell.info)) SetCriterion(live, *s.cell.info, s.cell.index, s.live);
    }
    m_findings = LintSettings(live);

    std::map<CellKey, std::string> marks;
    std::vector<MarkedPlace> places;
    m_findingGrids.clear();
    for (const LintFinding& f : m_findings) {
        const auto it = cellOf.find(KeyOf(f.info, f.index));
        if (it == cellOf.end()) continue;   // a criterion no page shows: Apply still lists it
        const ShownCriterion& s = *it->second;
        const int column = s.cell.valueColumn >= 0 ? s.cell.valueColumn : s.cell.switchColumn;
        if (column < 0) continue;
        // One entry for each placed finding, so two findings in one cell count as 2 though their
        // messages share one mark.
        m_findingGrids.push_back(s.grid);
        std::string& text = marks[{s.grid, s.cell.row, column}];
        text += (text.empty() ? "" : "\n") + f.message;
        // A grid for which PageOf gives a negative number keeps its mark but adds no place to walk
        // to.
        if (const int page = PageOf(s.grid); page >= 0) places.push_back({page, s.cell.row, column, s.grid});
    }
    SetMarks(std::move(marks), std::move(places));
    m_status->setText(ToQt(StatusText()));
}

int LintSession::PageFindingCount() const {
    const CDZForm* page = m_frame->ActivePage();
    if (!page || !page->Grid()) return 0;
    return int(std::count(m_findingGrids.begin(), m_findingGrids.end(), page->Grid()));
}

std::string LintSession::StatusText() const {
    const int count = PageFindingCount();
    return count ? Format(GBK("定值检查：本页 %d 项警告").c_str(), count) : std::string();
}

}  // namespace qb3fdz::shell
