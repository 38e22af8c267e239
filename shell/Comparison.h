// Comparisons of the settings window: what Apply will change on disk, and the compare marks
// against another settings file.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <qb3fdz/criteria.h>
#include <qb3fdz/fdzfile.h>

#include "grid/GridModel.h"
#include "pages/DZForm.h"
#include "shell/MarkSession.h"

class CDZFrame;
class CGridCtrl;
class QLabel;
class QWidget;

namespace qb3fdz::shell {

// The changes that writing working to the settings file at path would make, one line per
// criterion in the comparison's text form (old → new), or "没有修改". GBK.
std::string ApplySummary(CQB3FDZFile& working, const std::string& path);

// Reads the settings file at path into out: with the configuration next to it when that can
// be read, else with the configuration of like. Empty on success, else why not (GBK).
std::string ReadForComparison(CQB3FDZFile& like, const std::string& path, CQB3FDZFile& out);

// The window compared with another settings file: every cell whose criterion differs from the
// other file carries the compare mark and the other file's side in its tool tip, the status bar
// counts the criteria that differ, and the marks follow the edits until the comparison ends.
class CompareSession : public MarkSession {
    Q_OBJECT
public:
    // The frame's session; created on the first call with create.
    static CompareSession* Of(CDZFrame* frame, bool create = false);

    // Compares the window with the settings file at path (file-system bytes). On failure the
    // previous comparison stays and error says why (GBK).
    bool Start(const std::string& path, std::string* error = nullptr);
    // Ends the comparison: marks, tool tips and the status text go.
    void Clear();
    bool Active() const { return m_active; }
    // Marks again from the cells as they stand now (runs on the event loop after edits).
    void Refresh() override;

    const std::string& OtherPath() const { return m_otherPath; }
    int DifferenceCount() const { return m_differences; }
    const std::vector<NameDifference>& NameDifferences() const { return m_names; }
    // The marks as set, for the window's tests.
    bool IsMarked(const CGridCtrl* grid, int row, int column) const;
    std::string StatusText() const;   // GBK

private:
    explicit CompareSession(CDZFrame* frame);
    bool Wanted() const override { return m_active; }

    bool m_active = false;
    std::string m_otherPath;
    CQB3FDZFile m_other;
    std::vector<CriterionSetting> m_otherList;
    std::vector<NameDifference> m_names;
    int m_differences = 0;
    QLabel* m_status = nullptr;
};

// A criterion that a page of the window shows, with its cells and what they hold now: the
// toggle's image for on; for the value, the record's exact value while the cell still shows
// the text it was filled with, else the text as the page would store it.
struct ShownCriterion {
    const CGridCtrl* grid;
    CDZForm::CriterionCell cell;
    CriterionState live;
};
std::vector<ShownCriterion> ShownCriteria(CDZFrame* frame);

// The window's two compare commands: choose a file and compare, end the comparison.
void OnCompareWithFile(CDZFrame* frame);
void OnClearCompare(CDZFrame* frame);
// Tests: the file chooser of the compare command (nullptr restores the file dialog); an
// empty answer cancels.
using CompareFileChooser = std::function<std::string(QWidget* parent)>;
void SetCompareFileChooser(CompareFileChooser chooser);

}  // namespace qb3fdz::shell
