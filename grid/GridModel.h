// The cells of a CGridCtrl: one Qt table model that holds every cell's state and serves it as
// roles. The body view, the fixed views and the delegate read only index.data(role); every
// change goes through setData or a method below and is announced with dataChanged for exactly
// the cells it touched (a batch announces each touched row, or block of rows, once).
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QPixmap>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "grid/GridCtrl.h"

namespace qb3fdz::grid {

// The cell roles beyond Qt's own. setData takes only the user's actions (Qt::EditRole,
// ListChoiceRole, ToggleRole); every property has its one setter below. Qt's roles the model
// serves:
//   Qt::DisplayRole, Qt::EditRole   the text (QString); setData(Qt::EditRole) is a user's edit
//                                   (the initial-text rule, list lookup, cellEdited; see EditCell).
//   Qt::BackgroundRole              the cell's background (QColor): its own colour, or the grid's
//                                   colour for fixed or ordinary cells (SetBackground).
//   Qt::ForegroundRole              the text colour, resolved the same way (SetForeground).
//   Qt::DecorationRole              the cell's image as a QPixmap from the image list, or nothing.
//   Qt::TextAlignmentRole           the alignment that the cell's Format gives.
//   Qt::ToolTipRole                 the cell's tool-tip text (QString, empty when none): its own
//                                   text, else what the tool-tip source gives for it when asked;
//                                   then the lines of its compare mark and its warning. When all
//                                   are empty the delegate shows a cut text whole instead.
//                                   SetToolTip sets the cell's own text.
enum Role : int {
    GbkTextRole = Qt::UserRole + 1,   // the text as the record's GBK bytes (QByteArray)
    FormatRole,                       // FMT_ flags (uint)
    ImageRole,                        // index into the image list (int), IMG_NONE for none
    InputKindRole,                    // InputKind (int)
    ListTextsRole,                    // the list entries (QStringList); set with SetList
    ListValuesRole,                   // a value per entry (QVariantList of uint); set with SetList
    ListIndexRole,                    // the chosen entry (int), -1 for none
    ListChoiceRole,                   // setData only: the user chose this entry (int), an edit
    InitialTextRole,                  // the initial text (QString), invalid QVariant when none
    InitialGbkRole,                   // the initial text as GBK (QByteArray), invalid when none
    ModifiedRole,                     // the text differs from the initial text (bool): red mark, top right
    CompareMarkRole,                  // differs from a compared file (bool): blue mark, top left
    LintMarkRole,                     // a warning of the settings check (bool): yellow mark, bottom left
    StoredValueRole,                  // the exact value the page read from the record (float), invalid when none
    CompareTextRole,                  // the compare mark's line of the tool tip (QString); set with SetMark
    LintTextRole,                     // the warning's line of the tool tip (QString); set with SetMark
    FixedRole,                        // the cell is in a fixed row or column (bool, read only)
    EditableRole,                     // an in-place editor opens on the cell (bool, read only)
    ToggleRole,                       // setData only: the user toggled the cell (ToggleCell)
};

// Everything one cell holds.
struct GridCell {
    std::string text;                     // GBK
    std::string editText;                 // GBK, what an editor opens with when not the text; a new text clears it
    UINT format = FMT_DEFAULT;
    int image = IMG_NONE;
    DWORD bk = COLOUR_DEFAULT;
    DWORD fg = COLOUR_DEFAULT;
    int kind = INPUT_NONE;
    std::vector<std::string> listTexts;   // GBK
    std::vector<DWORD> listValues;        // as many as listTexts
    int listIndex = -1;
    std::string initText;                 // GBK
    bool hasInit = false;
    int initImage = IMG_NONE;             // a switch's first image, when it has one
    bool hasInitImage = false;
    bool modified = false;
    bool compareMark = false;
    bool lintMark = false;
    bool hasStored = false;
    float stored = 0.0f;
    std::string toolTip;                  // GBK, the cell's own
    std::string compareText;              // GBK, with the compare mark
    std::string lintText;                 // GBK, with the warning mark

    // The tool tip as shown: own (the cell's text, or its page's), then the lines of its marks.
    std::string ToolTipWith(const std::string& own) const;

    // Whether an in-place editor can open on the cell: kind 1, or kinds 2 and 3 with entries.
    bool Editable() const;
    // The text as Qt shows it, converted at most once per change of the text.
    const QString& Display() const;
    void SetText(std::string gbk);

private:
    mutable QString display;
    mutable bool displayValid = false;
};

// The grid's own colours, which cells with COLOUR_DEFAULT show.
struct GridColours {
    QColor text{0, 0, 0};
    QColor textBk{255, 255, 255};
    QColor fixedText{0, 0, 0};
    QColor fixedBk{212, 208, 200};
};

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(QObject* parent = nullptr);

    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    bool Valid(int row, int column) const {
        return row >= 0 && column >= 0 && row < m_rows && column < m_columns;
    }
    // Read access to a cell; null outside the table. Changes go through setData or the
    // methods below, never through this pointer.
    const GridCell* Cell(int row, int column) const;
    // Counts every change of a cell or of the size, at the change (inside a batch too): what
    // was read of the cells at one revision still holds while the revision is the same.
    quint64 Revision() const { return m_revision; }

    // Changes the size (a model reset); cells that still fit keep their contents.
    void Resize(int rows, int columns);
    // The fixed rows and columns (header row, name column) are shown by the fixed views and headers.
    void SetFixed(int rows, int columns);
    int FixedRows() const { return m_fixedRows; }
    int FixedColumns() const { return m_fixedColumns; }
    bool IsFixed(int row, int column) const { return row < m_fixedRows || column < m_fixedColumns; }
    void SetColours(const GridColours& colours);
    const GridColours& Colours() const { return m_colours; }
    void SetImageList(const std::vector<QPixmap>* images);   // not owned

    // The setters of every cell property, each announcing the cell when it changed: the one way a
    // page sets a cell (setData is Qt's path, for the views' user edits).
    void SetText(int row, int column, const std::string& gbk);
    // What an in-place editor opens with (Qt::EditRole) while the cell keeps its text: the exact
    // number behind a rounded one. Empty for the text itself; a change of the text clears it.
    void SetEditText(int row, int column, const std::string& gbk);
    void SetFormat(int row, int column, UINT format);                 // FormatRole
    void SetImage(int row, int column, int image);                    // ImageRole
    // A cell's own colour (0x00BBGGRR), or COLOUR_DEFAULT for the grid's: Qt::BackgroundRole and
    // Qt::ForegroundRole serve it resolved, the one role of each colour.
    void SetBackground(int row, int column, DWORD colour);
    void SetForeground(int row, int column, DWORD colour);
    void SetInputKind(int row, int column, int kind);                 // InputKindRole
    void SetListIndex(int row, int column, int index);                // ListIndexRole
    void SetFlag(int row, int column, Role role, bool on);           // ModifiedRole, CompareMarkRole, LintMarkRole
    // The exact value the page read from the record (StoredValueRole), compared by bits; none
    // for nullopt.
    void SetStoredValue(int row, int column, std::optional<float> value);
    void SetList(int row, int column, const std::vector<std::string>& texts, const std::vector<DWORD>& values);
    void SetInitialText(int row, int column, const std::string& gbk);
    // The image a switch first showed: from then on its modified mark follows its image.
    void SetInitialImage(int row, int column, int image);
    bool HasInitialImage(int row, int column) const { return Cell(row, column) && Cell(row, column)->hasInitImage; }
    void SetToolTip(int row, int column, const std::string& gbk);
    // A compare mark (CompareMarkRole) or a warning (LintMarkRole) with the line it adds to the
    // tool tip; an empty text takes the mark off.
    void SetMark(int row, int column, Role mark, const std::string& gbk);
    // The tool tips of cells without a text of their own, made only when one is shown (a page
    // derives them from its record; making them all at every fill would slow the window down).
    // Such a tip is read, never kept, so nothing is announced for it.
    using ToolTipSource = std::function<std::string(int row, int column)>;   // GBK
    void SetToolTipSource(ToolTipSource source);

    // A user's edit of one cell, as the in-place editor ends it: stores the text (an empty text
    // brings back the initial text when there is one) or, for list cells, the entry
    // (listIndex, or the entry whose text was typed; a drop list takes nothing else); then
    // the modified mark follows the text. Emits dataChanged and cellEdited.
    // An undo stack re-applies an edit through the same call (or CGridCtrl::CommitEdit, which
    // also notifies the page).
    void EditCell(int row, int column, const std::string& gbk, int listIndex = -1);
    // A user's click (or Space) on a toggle cell (kind 4): image 0 becomes 1 and 1 becomes 0;
    // any other image stays. Emits dataChanged and cellToggled when it flipped. An undo stack
    // puts an image back with SetImage (setData ImageRole).
    bool ToggleCell(int row, int column);

    // Batches: between BeginBatch and EndBatch (nested calls count) changes are collected and
    // EndBatch announces each touched row once, rows with the same touched columns in one
    // block. Pages fill a whole table in one batch.
    void BeginBatch();
    void EndBatch();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // A user's edit (or its re-application) changed a cell: the texts before and after (GBK)
    // and the chosen list entries before and after (-1 for none). Emitted after dataChanged.
    void cellEdited(int row, int column, const std::string& oldText, const std::string& newText,
                    int oldListIndex, int newListIndex);
    // A user's toggle flipped a cell's image (IMG_OFF, IMG_ON).
    void cellToggled(int row, int column, int oldImage, int newImage);

private:
    GridCell* MutableCell(int row, int column);
    QVariant Value(const GridCell& cell, bool fixed, int role) const;
    template <class Field, class V>
    void Assign(int row, int column, Field GridCell::*field, V value, std::initializer_list<int> roles);
    void Touched(int row, int column, std::initializer_list<int> roles = {});
    QColor Resolve(DWORD own, bool fixed, bool text) const;

    std::vector<GridCell> m_cells;   // row-major
    int m_rows = 0;
    int m_columns = 0;
    int m_fixedRows = 0;
    int m_fixedColumns = 0;
    GridColours m_colours;
    const std::vector<QPixmap>* m_images = nullptr;
    ToolTipSource m_toolTipSource;

    int m_batchDepth = 0;
    quint64 m_revision = 0;
    std::vector<std::pair<int, int>> m_dirty;   // per row: first and last touched column, or -1
};

// Holds a batch of a model open for a scope.
class GridBatch {
public:
    explicit GridBatch(GridModel* model) : m_model(model) {
        if (m_model) m_model->BeginBatch();
    }
    ~GridBatch() {
        if (m_model) m_model->EndBatch();
    }
    GridBatch(const GridBatch&) = delete;
    GridBatch& operator=(const GridBatch&) = delete;

private:
    GridModel* m_model;
};

}  // namespace qb3fdz::grid
