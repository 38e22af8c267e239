/*
 * Captures the settings window as an immutable value, puts such a value back, and wraps pairs of
 * them as steps for Qt's undo stack. The steps expect a change that has already been made: its
 * before and after states are compared cell by cell to name it and to tell whether a single cell
 * changed, and undo and redo then write back one whole state or the other. Merging of cell edits
 * compares state pointers, so neighbouring steps must share the same state object, not hold equal
 * copies.
 */
#include "shell/UndoSteps.h"

#include <cstring>

#include <qb3fdz/text.h>

#include "shell/DZDoc.h"
#include "shell/DZFrame.h"
#include "ui/QtText.h"

namespace qb3fdz::shell {

WindowStatePtr CaptureWindow(CDZDoc& doc) {
    auto state = std::make_shared<WindowState>();
    // Without a record the byte vector stays empty, and the size check in RestoreWindow then
    // leaves the record alone.
    if (const QB3_FDZ* record = doc.WorkingFile()->FDZFile()) {
        const auto* bytes = reinterpret_cast<const BYTE*>(record);
        state->record.assign(bytes, bytes + sizeof(QB3_FDZ));
    }
    for (const CDZForm* page : doc.Views()) state->pages.push_back(page->SharedState());
    state->page = doc.Frame() ? doc.Frame()->CurrentPage() : 0;
    return state;
}

void RestoreWindow(CDZDoc& doc, const WindowState& state) {
    if (QB3_FDZ* record = doc.WorkingFile()->FDZFile(); record && state.record.size() == sizeof(QB3_FDZ))
        std::memcpy(record, state.record.data(), sizeof(QB3_FDZ));
    const std::vector<CDZForm*>& pages = doc.Views();
    for (std::size_t i = 0; i < pages.size() && i < state.pages.size(); ++i) pages[i]->RestoreState(*state.pages[i]);
}

namespace {

// Whether a user's change reached cell i of a page's table: its text, its list entry, or the
// number that its text, shown in the page's format, stands for (3.5004 typed over 3.500).
bool ValueDiffers(const PageState& a, const PageState& b, std::size_t i) {
    const PageState::Cell &x = a.cells[i], &y = b.cells[i];
    if (x.text != y.text || x.listIndex != y.listIndex) return true;
    // Cells are stored row by row: with 3 columns, i = 7 is row 2, column 1. Typed text counts as
    // a difference only when both states hold a shown entry for the cell.
    const std::pair<int, int> key{int(i) / a.columns, int(i) % a.columns};
    const auto p = a.shown.find(key), q = b.shown.find(key);
    return p != a.shown.end() && q != b.shown.end() && p->second.typedText != q->second.typedText;
}

}  // namespace

// Compares only the page in front in the after state. An edited value takes precedence over
// toggled switches, so a change that did both is named after the first edited cell; an empty
// string comes back when nothing differs or the tables have different shapes.
std::string NameOfChange(CDZDoc& doc, const WindowState& before, const WindowState& after) {
    const std::size_t p = std::size_t(after.page);
    if (p >= before.pages.size() || p >= after.pages.size() || p >= doc.Views().size()) return {};
    const PageState& a = *before.pages[p];
    const PageState& b = *after.pages[p];
    if (a.rows != b.rows || a.columns != b.columns) return {};
    const CDZForm* page = doc.Views()[p];
    int firstText = -1, firstImage = -1, imageColumn = -1, images = 0;
    bool oneColumn = true;
    for (std::size_t i = 0; i < a.cells.size() && i < b.cells.size(); ++i) {
        const PageState::Cell &x = a.cells[i], &y = b.cells[i];
        if (firstText < 0 && ValueDiffers(a, b, i)) firstText = int(i);
        if (x.image != y.image) {
            if (firstImage < 0) firstImage = int(i);
            const int column = int(i) % a.columns;
            // Each toggled cell is compared with the column of the one before it; a single
            // mismatch clears the flag for good.
            oneColumn = oneColumn && (imageColumn < 0 || imageColumn == column);
            imageColumn = column;
            ++images;
        }
    }
    const auto cell = [&](int i) { return page->CellName(i / a.columns, i % a.columns); };
    if (firstText >= 0) return GBK("修改 ") + cell(firstText);
    if (firstImage < 0) return {};
    // The new image of the first toggled cell decides between on and off for the whole group.
    const bool on = b.cells[std::size_t(firstImage)].image == 1;
    if (images == 1) return (on ? GBK("投入 ") : GBK("退出 ")) + cell(firstImage);
    if (oneColumn) return (on ? GBK("全部投入 ") : GBK("全部退出 ")) + page->ColumnName(imageColumn);
    return GBK("修改定值");
}

std::optional<ChangedCell> OnlyChangedCell(const WindowState& before, const WindowState& after) {
    const std::size_t p = std::size_t(after.page);
    if (before.page != after.page || p >= before.pages.size() || p >= after.pages.size()) return std::nullopt;
    const PageState& a = *before.pages[p];
    const PageState& b = *after.pages[p];
    // Refusing zero columns here also protects the divisions by a.columns below.
    if (a.rows != b.rows || a.columns != b.columns || a.columns == 0 || a.cells.size() != b.cells.size())
        return std::nullopt;
    std::optional<ChangedCell> changed;
    for (std::size_t i = 0; i < a.cells.size(); ++i) {
        const PageState::Cell &x = a.cells[i], &y = b.cells[i];
        if (!ValueDiffers(a, b, i) && x.image == y.image) continue;
        // A second differing cell means the change cannot be a CellStep.
        if (changed) return std::nullopt;
        changed = ChangedCell{after.page, int(i) / a.columns, int(i) % a.columns};
    }
    // Another page changed too (a transformer change refills its second table's record).
    for (std::size_t q = 0; q < after.pages.size() && q < before.pages.size(); ++q)
        if (q != p && before.pages[q] != after.pages[q] && !(*before.pages[q] == *after.pages[q])) return std::nullopt;
    return changed;
}

WindowStep::WindowStep(CDZDoc& doc, const std::string& gbkName, WindowStatePtr before, WindowStatePtr after)
    : QUndoCommand(ToQt(gbkName)), m_doc(doc), m_before(std::move(before)), m_after(std::move(after)) {}

void WindowStep::undo() {
    RestoreWindow(m_doc, *m_before);
    m_done = false;
}

// QUndoStack::push calls redo at once, when the window already shows the after state. Only an undo
// clears m_done, so that a later redo really restores.
void WindowStep::redo() {
    if (m_done) return;
    RestoreWindow(m_doc, *m_after);
    m_done = true;
}

CellStep::CellStep(CDZDoc& doc, const std::string& gbkName, WindowStatePtr before, WindowStatePtr after,
                   ChangedCell cell)
    : WindowStep(doc, gbkName, std::move(before), std::move(after)), m_cell(cell) {}

bool CellStep::mergeWith(const QUndoCommand* other) {
    const auto* next = dynamic_cast<const CellStep*>(other);
    // Only a change that starts where this one ended: nothing came between them.
    if (!next || next->m_cell != m_cell || next->m_before != m_after) return false;
    // The step keeps its own before state and takes over the later after state: 3.500 to 3, then 3
    // to 3.5, becomes 3.500 to 3.5.
    m_after = next->m_after;
    setText(next->text());
    // QUndoStack drops a command that is obsolete after a merge, so a cell typed back to its first
    // value leaves no step.
    setObsolete(m_after->SameAs(*m_before));
    return true;
}

}  // namespace qb3fdz::shell
