/*
 * Compares the settings shown in the window with a settings file and marks the cells that differ;
 * it also words what Apply will change on disk. Both uses list criteria and run them through
 * CompareCriteria. For the window, Start reads the other file once and keeps its criteria, and
 * each Refresh sets them against the working record overlaid with what the cells hold now. A
 * difference is matched to its cells by section, index and criterion, then handed to the base
 * class as marks and places. Start has to succeed before Refresh does anything, and Clear turns it
 * off again.
 */
#include "shell/Comparison.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

#include <qb3fdz/text.h>

#include "grid/GridModel.h"
#include "pages/DZForm.h"
#include "shell/DZDoc.h"
#include "shell/DZFrame.h"
#include "ui/MessageBox.h"
#include "ui/QtText.h"

namespace qb3fdz::shell {

// ------------------------------------------------------------------ reading and Apply

std::string ReadForComparison(CQB3FDZFile& like, const std::string& path, CQB3FDZFile& out) {
    // The file's own configuration names its channels; without one it is read as this window's.
    if (!out.ReadSCF(ConfigPathFor(path)) && !out.SCFFile()->Copy(like.SCFFile())) return GBK("配置无法复制");
    if (!out.ReadFile(path) || !out.FDZFile())
        return Format(GBK("定值文件 %s 无法读取或不是有效的定值文件").c_str(), Utf8ToGbk(path).c_str());
    return {};
}

std::string ApplySummary(CQB3FDZFile& working, const std::string& path) {
    // The record on disk is read with the window's configuration: Apply writes this record
    // for this configuration.
    CQB3FDZFile disk;
    if (!disk.SCFFile()->Copy(working.SCFFile()) || !disk.ReadFile(path) || !disk.FDZFile())
        return Format(GBK("定值文件 %s 无法读取或不是有效的定值文件，全部定值将写入。").c_str(), Utf8ToGbk(path).c_str());
    std::string text;
    // The disk's record goes first and the working one second, which makes each line read from old
    // to new.
    for (const CriterionDifference& d : CompareCriteria(disk, working)) {
        if (!text.empty()) text += '\n';
        text += FormatDifference(d);
    }
    return text.empty() ? GBK("没有修改") : text;
}

// -------------------------------------------------------------------------- the session

namespace {

using Key = std::tuple<int, int, const CriterionInfo*>;   // section, index, criterion

// The criterion is compared by address, so two settings match when their lists point at the same
// CriterionInfo; the index tells apart the settings that share one.
Key KeyOf(const CriterionInfo* info, int index) { return {int(info->section), index, info}; }

// Returns a reference to the one stored chooser, so that SetCompareFileChooser can assign through
// it and the compare command sees the result.
CompareFileChooser& Chooser() {
    static CompareFileChooser chooser;
    return chooser;
}

// The cell that shows what differs: the on/off cell for availability and switching, the
// value cell for the value.
std::vector<int> MarkedColumns(const CDZForm::CriterionCell& c, const CriterionState& mine,
                               const CriterionState& other) {
    std::vector<int> columns;
    const int switchOrValue = c.switchColumn >= 0 ? c.switchColumn : c.valueColumn;
    // When one side lacks the criterion, its value and switch are not compared: one mark says it
    // all.
    if (mine.available != other.available) {
        if (switchOrValue >= 0) columns.push_back(switchOrValue);
        return columns;
    }
    // Both sides get the same availability and switch, so that the value alone can make them
    // differ.
    if (c.valueColumn >= 0 && StatesDiffer({true, mine.on, mine.value}, {true, mine.on, other.value}))
        columns.push_back(c.valueColumn);
    // Without a switch column both differences fall on the value cell. With switchColumn -1 and
    // valueColumn 4, a differing value has already pushed 4, and the check on the last entry keeps
    // it from being pushed twice.
    if (mine.on != other.on && switchOrValue >= 0 &&
        (columns.empty() || columns.back() != switchOrValue))
        columns.push_back(switchOrValue);
    return columns;
}

}  // namespace

namespace {
// What a page's cells hold now: the toggle's image for on; for the value, what the page would
// store (CellNumber: the record's exact value while the cell still shows a text it was filled
// with, else the typed number; a text that is no number compares as NaN, unlike any value).
CriterionState LiveState(const CDZForm& page, const CGridCtrl* grid, const CDZForm::CriterionCell& c) {
    // Starts from the record, so whatever the cells do not show or have not changed keeps the
    // record's state.
    CriterionState s = c.record;
    if (c.switchColumn >= 0 && c.record.available) s.on = grid->GetItemImage(c.row, c.switchColumn) == grid::IMG_ON;
    if (c.valueColumn < 0) return s;
    const std::vector<DWORD>& values = grid->GetItemListValues(c.row, c.valueColumn);
    const int chosen = grid->GetItemListIndex(c.row, c.valueColumn);
    // A cell with a list of choices is read by its chosen index, not its text: with values 50 and
    // 60, index 1 gives 60. An index outside the list leaves the record's value.
    if (!values.empty()) {
        if (chosen >= 0 && chosen < int(values.size())) s.value = double(values[chosen]);
    } else if (grid->IsItemModified(c.row, c.valueColumn)) {
        const std::optional<double> number = page.CellNumber(grid, c.row, c.valueColumn);
        // Narrowed to float and widened again, so that a typed 0.1 equals a float 0.1 (about
        // 0.1000000015 as a double) instead of differing in the last digits.
        s.value = number ? double(static_cast<float>(*number)) : std::nan("");
    }
    return s;
}

}  // namespace

std::vector<ShownCriterion> ShownCriteria(CDZFrame* frame) {
    std::vector<ShownCriterion> shown;
    for (int p = 0; frame && p < frame->PageCount(); ++p) {
        CDZForm* page = frame->Page(p);
        if (!page || !page->Grid()) continue;
        for (const CDZForm::CriterionCell& c : page->CriterionCells())
            shown.push_back({page->Grid(), c, LiveState(*page, page->Grid(), c)});
    }
    return shown;
}

// The object name given here is the one Of searches for; the two must stay the same, or each call
// with create would make another session.
CompareSession::CompareSession(CDZFrame* frame)
    : MarkSession(frame, QStringLiteral("compareSession"), grid::CompareMarkRole, "差异") {}

CompareSession* CompareSession::Of(CDZFrame* frame, bool create) {
    auto* session = static_cast<CompareSession*>(Find(frame, QStringLiteral("compareSession")));
    if (!session && create && frame) session = new CompareSession(frame);
    return session;
}

bool CompareSession::Start(const std::string& path, std::string* error) {
    CDZDoc* doc = m_frame->Document();
    if (!doc) return false;
    CQB3FDZFile other;
    // Read into a local file object, so that an unreadable file leaves the running comparison as
    // it is.
    const std::string problem = ReadForComparison(*doc->WorkingFile(), path, other);
    if (!problem.empty()) {
        if (error) *error = problem;
        return false;
    }
    if (!m_other.Copy(&other)) {
        if (error) *error = GBK("定值文件无法复制");
        return false;
    }
    m_otherPath = path;
    m_otherList = ListCriteria(m_other);
    m_names = CompareChannelNames(*doc->WorkingFile()->SCFFile(), *m_other.SCFFile());
    // Set before Refresh below, which returns at once while the session is inactive.
    m_active = true;
    // The label and the tab connection are made once and reused by later comparisons, so repeated
    // starts do not stack connections.
    if (!m_status) {
        m_status = new QLabel(m_frame);
        m_status->setObjectName(QStringLiteral("compareStatus"));
        m_frame->statusBar()->insertPermanentWidget(0, m_status);
        connect(m_frame->TabBar(), &QTabBar::currentChanged, this, &CompareSession::ScheduleRefresh);
    }
    WatchPages();
    Refresh();
    return true;
}

void CompareSession::Refresh() {
    CDZDoc* doc = m_frame->Document();
    if (!m_active || !doc) return;
    // This side: the working record, where the pages' cells stand in for what they show.
    std::vector<CriterionSetting> mine = ListCriteria(*doc->WorkingFile());
    std::map<Key, std::size_t> position;
    for (std::size_t i = 0; i < mine.size(); ++i) position[KeyOf(mine[i].info, mine[i].index)] = i;
    const std::vector<ShownCriterion> shown = ShownCriteria(m_frame);
    // Criteria that no page shows keep the working record's state. They still count as
    // differences, though they get no mark.
    for (const ShownCriterion& s : shown)
        if (const auto it = position.find(KeyOf(s.cell.info, s.cell.index)); it != position.end())
            mine[it->second].state = s.live;

    // This window is side a and the other file side b; the tool tips and marks below rely on that
    // order.
    const std::vector<CriterionDifference> diffs = CompareCriteria(mine, m_otherList);
    m_differences = int(diffs.size());
    // Points into diffs, which must stay unchanged until the loop below is done.
    std::map<Key, const CriterionDifference*> differing;
    for (const CriterionDifference& d : diffs) differing[KeyOf(d.info, d.index)] = &d;

    std::map<CellKey, std::string> marks;
    std::vector<MarkedPlace> places;
    for (const ShownCriterion& s : shown) {
        const auto it = differing.find(KeyOf(s.cell.info, s.cell.index));
        if (it == differing.end()) continue;
        const CriterionDifference& d = *it->second;
        // Values that differ beyond the shown decimals are written exactly.
        CriterionSetting theirs = d.b;
        // For example, 1.001 and 1.004 both read 1.00 at two decimals; without the exact text the
        // tip would repeat what the cell already shows.
        if (theirs.state.value && d.a.state.value && theirs.valueText == d.a.valueText &&
            *theirs.state.value != *d.a.state.value)
            theirs.valueText = ExactValueText(*theirs.info, *theirs.state.value);
        const std::string tip = GBK("比较文件：") + FormatState(theirs);
        const std::vector<int> columns = MarkedColumns(s.cell, d.a.state, d.b.state);
        for (int column : columns) marks[{s.grid, s.cell.row, column}] = tip;
        // One place per shown criterion, at its first marked column, even when both its cells are
        // marked.
        if (const int page = PageOf(s.grid); page >= 0 && !columns.empty())
            places.push_back({page, s.cell.row, columns.front(), s.grid});
    }
    SetMarks(std::move(marks), std::move(places));
    if (m_status) {
        m_status->setText(ToQt(StatusText()));
        m_status->setToolTip(QFile::decodeName(QByteArray::fromStdString(m_otherPath)));
    }
}

std::string CompareSession::StatusText() const {
    if (!m_active) return {};
    // The path is kept as file-system bytes: decoded to take the file name, then turned from UTF-8
    // into GBK for the message.
    const std::string name = QFileInfo(QFile::decodeName(QByteArray::fromStdString(m_otherPath))).fileName().toStdString();
    std::string text = Format(GBK("与 %s 比较：%d 项不同").c_str(), Utf8ToGbk(name).c_str(), m_differences);
    if (!m_names.empty()) text += Format(GBK("（%d 个通道名称不同）").c_str(), int(m_names.size()));
    return text;
}

void CompareSession::Clear() {
    // A refresh still waiting on the event loop finds this false and returns, so the marks cannot
    // come back.
    m_active = false;
    m_otherPath.clear();
    m_otherList.clear();
    m_names.clear();
    m_differences = 0;
    SetMarks({}, {});
    if (m_status) m_status->clear();
}

bool CompareSession::IsMarked(const CGridCtrl* grid, int row, int column) const {
    const grid::GridCell* cell = grid ? grid->Model()->Cell(row, column) : nullptr;
    return cell && cell->compareMark;
}

// ------------------------------------------------------------------------ the commands

void OnCompareWithFile(CDZFrame* frame) {
    if (!frame) return;
    std::string path;
    if (Chooser()) {
        path = Chooser()(frame);
    } else {
        const QString chosen = QFileDialog::getOpenFileName(frame, QString::fromUtf8("与定值文件比较"), QString(),
                                                            QString::fromUtf8("定值文件 (*.fdz);;所有文件 (*)"));
        // A cancelled dialog gives an empty string, which ends the command below just as an empty
        // answer from the chooser does.
        path = QFile::encodeName(chosen).toStdString();
    }
    if (path.empty()) return;
    std::string error;
    if (!CompareSession::Of(frame, true)->Start(path, &error)) ui::MessageBox(error, std::string(), ui::MB_OK | ui::MB_ICONSTOP);
}

void OnClearCompare(CDZFrame* frame) {
    // Of is called without create, so clearing when nothing was ever compared makes no session.
    if (CompareSession* session = CompareSession::Of(frame)) session->Clear();
}

void SetCompareFileChooser(CompareFileChooser chooser) { Chooser() = std::move(chooser); }

}  // namespace qb3fdz::shell
