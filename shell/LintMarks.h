// The settings check in the window: every cell whose criterion has a finding of the check
// against the station carries the warning mark and the finding in its tool tip, the status bar
// counts the findings of the page in front, and Apply lists them as warnings. Findings never
// block anything: the engineer decides.
#pragma once

#include <QObject>
#include <map>
#include <string>
#include <vector>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/lint.h>

#include "shell/Comparison.h"

class CDZFrame;
class QLabel;

namespace qb3fdz::shell {

// The findings of the working record, warnings for the Apply question's details (GBK), or empty
// when there is none.
std::string ApplyWarnings(CQB3FDZFile& working);

class LintSession : public MarkSession {
    Q_OBJECT
public:
    // The frame's session; created (and filled on the event loop) on the first call with create.
    static LintSession* Of(CDZFrame* frame, bool create = false);

    // Checks the settings as the window shows them and marks again (runs on the event loop
    // after edits, commands and tab switches).
    void Refresh() override;

    // The findings as the cells stand, and those of the page in front.
    const std::vector<LintFinding>& Findings() const { return m_findings; }
    int PageFindingCount() const;
    std::string StatusText() const;   // GBK; empty without findings on the page

private:
    explicit LintSession(CDZFrame* frame);

    std::vector<LintFinding> m_findings;
    std::vector<const CGridCtrl*> m_findingGrids;   // the grid of each finding a cell shows
    QLabel* m_status = nullptr;
};

}  // namespace qb3fdz::shell
