// The cells of a CGridCtrl: a plain table of cell records behind a Qt item model that the
// body view and the fixed views share.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <string>
#include <vector>

#include "grid/GridCtrl.h"

namespace qb3fdz::grid {

struct GridCell {
    std::string text;                     // GBK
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
    bool modified = false;

    // The text as Qt shows it, converted at most once per change of the text.
    const QString& Display() const;
    void TextChanged() { displayValid = false; }

private:
    mutable QString display;
    mutable bool displayValid = false;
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
    // Null outside the table.
    GridCell* Cell(int row, int column);
    const GridCell* Cell(int row, int column) const;

    // Changes the size; cells that still fit keep their contents, new cells are empty.
    void Resize(int rows, int columns);
    // Reorders the rows [first, Rows()) by the texts of a column, stably; returns the new order
    // (new position -> old row) so that row properties can follow.
    std::vector<int> SortRows(int first, int column, bool ascending);

    // What the views need to decide flags; the grid keeps them up to date.
    int fixedRows = 0;
    int fixedColumns = 0;
    bool selectable = true;
    bool dragAndDrop = false;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // Whether an in-place editor can open on the cell: kind 1, or kinds 2 and 3 with entries.
    static bool Editable(const GridCell& cell);

signals:
    // A drop of text onto a cell that takes typed text; the grid ends it like an edit.
    void textDropped(int row, int column, const QString& text);

private:
    std::vector<GridCell> m_cells;   // row-major
    int m_rows = 0;
    int m_columns = 0;
};

}  // namespace qb3fdz::grid
