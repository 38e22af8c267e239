// The window's undo: every change a user makes (a cell edit, a toggle, a header toggle, a page
// or whole-record command, the standard settings, a transformer change) is one step on the
// document's QUndoStack. A step holds the window as it was before and after: the working record
// and every page's table, so that undoing writes back exactly what was there.
#pragma once

#include <QUndoCommand>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qb3fdz/platform.h>

#include "pages/DZForm.h"

class CDZDoc;

namespace qb3fdz::shell {

// The window at one moment: the working record's bytes, each page's state (shared with the
// states before it while the page did not change), the page in front.
struct WindowState {
    std::vector<BYTE> record;
    std::vector<std::shared_ptr<const PageState>> pages;
    int page = 0;
    // The same settings and tables (the page in front does not count).
    bool SameAs(const WindowState& other) const {
        return record == other.record &&
               std::equal(pages.begin(), pages.end(), other.pages.begin(), other.pages.end(),
                          [](const auto& a, const auto& b) { return a == b || (a && b && *a == *b); });
    }
};
using WindowStatePtr = std::shared_ptr<const WindowState>;

WindowStatePtr CaptureWindow(CDZDoc& doc);
// Puts the record and the tables back; the caller has brought the state's page to the front.
void RestoreWindow(CDZDoc& doc, const WindowState& state);

// The name of the change from one state to the next that a user made on the page in front
// (GBK): "修改 Ⅰ母Ua 突变量" for an edit, "投入 …" / "退出 …" for a toggle, "全部投入 突变量" /
// "全部退出 突变量" for a header toggle. Empty when no table changed.
std::string NameOfChange(CDZDoc& doc, const WindowState& before, const WindowState& after);

// The one cell of the page in front whose text, list entry or switch differs between two
// states, when exactly one does.
struct ChangedCell {
    int page = -1, row = -1, column = -1;
    bool operator==(const ChangedCell&) const = default;
};
std::optional<ChangedCell> OnlyChangedCell(const WindowState& before, const WindowState& after);

// A step of a command over a page or the whole record (defaults, set all, clear all, import, a
// loaded version, the standard settings) or of a header toggle: it holds the window before and
// after.
class WindowStep : public QUndoCommand {
public:
    WindowStep(CDZDoc& doc, const std::string& gbkName, WindowStatePtr before, WindowStatePtr after);
    void undo() override;
    void redo() override;
    int Page() const { return m_before->page; }
    const WindowStatePtr& After() const { return m_after; }
    const WindowStatePtr& Before() const { return m_before; }

protected:
    CDZDoc& m_doc;
    WindowStatePtr m_before, m_after;
    bool m_done = true;   // pushed after the change was made: the first redo has nothing to do
};

// A user's change of one cell: an edited value, a chosen list entry or a toggled switch.
// Consecutive changes of the same cell are one step (typing 3, then 3.5 into a cell is undone
// at once), and a cell changed back to where its step started is no step at all.
class CellStep : public WindowStep {
public:
    enum { kId = 0x5101 };
    CellStep(CDZDoc& doc, const std::string& gbkName, WindowStatePtr before, WindowStatePtr after, ChangedCell cell);
    int id() const override { return kId; }
    bool mergeWith(const QUndoCommand* other) override;
    const ChangedCell& Cell() const { return m_cell; }

private:
    ChangedCell m_cell;
};

}  // namespace qb3fdz::shell
