// CGridCtrl: the table widget of every settings page. Rows and columns of cells with fixed
// header rows and columns that stay in view while the body scrolls, per-cell formats, images,
// colours, input kinds with in-place editors, list entries with values, and the initial text
// with its modified mark. Texts are GBK; they are converted to Qt once per change of a text.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include <qb3fdz/platform.h>

class QFont;

namespace qb3fdz::grid {

// Cell formats, combinable.
enum : UINT {
    FMT_LEFT = 0x0000,
    FMT_CENTER = 0x0001,
    FMT_RIGHT = 0x0002,
    FMT_VCENTER = 0x0004,
    FMT_SINGLELINE = 0x0020,
    FMT_END_ELLIPSIS = 0x8000,
};
// The format of value cells and the default of every cell.
constexpr UINT FMT_DEFAULT = FMT_LEFT | FMT_VCENTER | FMT_SINGLELINE | FMT_END_ELLIPSIS;

// Input kinds of a cell.
enum InputKind : int {
    INPUT_NONE = 0,       // read-only
    INPUT_EDIT = 1,       // edit box
    INPUT_DROPLIST = 2,   // choose an entry of the cell's list
    INPUT_COMBO = 3,      // choose an entry or type
    INPUT_TOGGLE = 4,     // a click turns image 0 into 1 and 1 into 0
};

// Images of the document's image list.
enum : int { IMG_NONE = -1, IMG_OFF = 0, IMG_ON = 1, IMG_UNAVAILABLE = 2, IMG_FLAG = 3 };

// Colours are 0x00BBGGRR values; COLOUR_DEFAULT means the grid's own colour.
constexpr DWORD RGBColour(int r, int g, int b) {
    return DWORD(r & 0xFF) | (DWORD(g & 0xFF) << 8) | (DWORD(b & 0xFF) << 16);
}
constexpr DWORD COLOUR_DEFAULT = 0xFFFFFFFF;
constexpr DWORD COLOUR_GREY_CELL = RGBColour(225, 225, 225);

// Where a click landed.
enum ClickWhere : int { CLICK_CELL = 0, CLICK_FIXED_ROW = 1, CLICK_FIXED_COLUMN = 2 };

class GridModel;

}  // namespace qb3fdz::grid

// The pages' front of the grid. It holds no cell state: every cell property lives in the
// model (qb3fdz::grid::GridModel, see its roles) and is set there; the getters here read it. Row heights, column widths, the fixed counts and the
// focus cell are the views' state.

class CGridCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CGridCtrl(QWidget* parent = nullptr);
    ~CGridCtrl() override;

    // ------------------------------------------------------------------ dimensions
    void SetRowCount(int rows);            // keeps existing cells that still fit
    int GetRowCount() const;
    void SetColumnCount(int columns);
    int GetColumnCount() const;
    void SetFixedRowCount(int rows);
    int GetFixedRowCount() const;
    void SetFixedColumnCount(int columns);
    int GetFixedColumnCount() const;
    void SetColumnWidth(int column, int pixels);
    int GetColumnWidth(int column) const;
    void SetRowHeight(int row, int pixels);   // 0 hides the row
    int GetRowHeight(int row) const;
    bool IsValid(int row, int column) const;

    // ------------------------------------------------------------------ cells
    // What a cell holds, read from the model. Every property is set in one way, through the
    // model's setters (Model()->SetText, SetFormat, SetImage, ...), which announce the change.
    std::string GetItemText(int row, int column) const;
    UINT GetItemFormat(int row, int column) const;
    int GetItemImage(int row, int column) const;
    DWORD GetItemBkColour(int row, int column) const;
    DWORD GetItemFgColour(int row, int column) const;
    int GetItemInputKind(int row, int column) const;
    const std::vector<std::string>& GetItemListTexts(int row, int column) const;
    const std::vector<DWORD>& GetItemListValues(int row, int column) const;
    int GetItemListIndex(int row, int column) const;
    std::string GetItemInitText(int row, int column) const;
    bool HasItemInitText(int row, int column) const;
    bool IsItemModified(int row, int column) const;

    // ------------------------------------------------------------- appearance
    void SetImageList(const std::vector<QPixmap>* images);  // not owned
    void SetGridFont(const QFont& font);
    void SetTextColour(DWORD colour);         // cell text
    void SetTextBkColour(DWORD colour);       // cell background
    void SetBkColour(DWORD colour);           // background beyond the cells
    void SetFixedTextColour(DWORD colour);
    void SetFixedBkColour(DWORD colour);
    void SetGridLineColour(DWORD colour);
    // The fixed rows' header resizes a column when its border is dragged, never below 4 pixels
    // (off by default).
    void SetColumnResize(bool allow);
    void Redraw();                            // repaint the whole grid
    void RedrawCell(int row, int column);

    // ------------------------------------------------------------- focus and edits
    // The focus cell is the body view's current index: setting it makes that cell current.
    void SetFocusCell(int row, int column);   // emits focusCellChanged when it moves
    // Without a focus cell, the first cell that takes an input (an editor or a toggle) gets it,
    // so that typing edits it.
    void EnsureFocusCell();
    int GetFocusRow() const;
    int GetFocusColumn() const;
    // The user's actions, also driven by tests: a click (left or right button) on a cell,
    // opening the in-place editor of a cell (nothing for kinds 0 and 4, and for list kinds
    // without entries), and ending the open edit with a text or a list index.
    void ClickCell(int row, int column, Qt::MouseButton button);
    bool BeginEdit(int row, int column);
    bool IsEditing() const;
    void SetEditText(const std::string& gbk);   // types into the open editor
    void SelectListEntry(int index);             // picks an entry of the open list and ends the edit
    void EndEdit();                              // commits the open editor (focus moves away)
    // Ends an edit of (row, column) with the given result, exactly as the editor would:
    // stores the text (an empty text restores the initial text when there is one) or, for list
    // cells, the index and its entry's text; updates the modified mark; emits editEnded.
    void CommitEdit(int row, int column, const std::string& gbk, int listIndex = -1);

    // The cell model (every cell's state, as roles) and the scrolling table widget inside.
    qb3fdz::grid::GridModel* Model() const { return m_model.get(); }
    QWidget* View() const;

signals:
    // A click on a cell: button is Qt::LeftButton or Qt::RightButton, where a ClickWhere.
    void columnClicked(int row, int column, int button, int where);
    // An in-place edit ended (or CommitEdit ran) and the model stored its result; the model's
    // cellEdited came just before, with the texts before and after.
    void editEnded(int row, int column);
    void focusCellChanged(int row, int column);

private:
    std::unique_ptr<qb3fdz::grid::GridModel> m_model;
    class Impl;
    std::unique_ptr<Impl> m_impl;
};
