#include "grid/GridModel.h"

#include <QMimeData>
#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "ui/QtText.h"

namespace qb3fdz::grid {

const QString& GridCell::Display() const {
    if (!displayValid) {
        display = text.empty() ? QString() : ToQt(text);
        displayValid = true;
    }
    return display;
}

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent) {}

GridCell* GridModel::Cell(int row, int column) {
    return Valid(row, column) ? &m_cells[std::size_t(row) * std::size_t(m_columns) + std::size_t(column)]
                              : nullptr;
}

const GridCell* GridModel::Cell(int row, int column) const {
    return Valid(row, column) ? &m_cells[std::size_t(row) * std::size_t(m_columns) + std::size_t(column)]
                              : nullptr;
}

void GridModel::Resize(int rows, int columns) {
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    if (rows == m_rows && columns == m_columns) return;
    beginResetModel();
    if (columns == m_columns) {
        m_cells.resize(std::size_t(rows) * std::size_t(columns));
    } else {
        std::vector<GridCell> cells(std::size_t(rows) * std::size_t(columns));
        const int keepRows = std::min(rows, m_rows);
        const int keepColumns = std::min(columns, m_columns);
        for (int r = 0; r < keepRows; ++r)
            for (int c = 0; c < keepColumns; ++c)
                cells[std::size_t(r) * std::size_t(columns) + std::size_t(c)] =
                    std::move(m_cells[std::size_t(r) * std::size_t(m_columns) + std::size_t(c)]);
        m_cells.swap(cells);
    }
    m_rows = rows;
    m_columns = columns;
    endResetModel();
}

namespace {

// A text that is wholly a decimal number (after leading spaces) sorts by value.
bool NumberOf(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return false;
    while (*end == ' ') ++end;
    return *end == '\0';
}

}  // namespace

std::vector<int> GridModel::SortRows(int first, int column, bool ascending) {
    std::vector<int> order(std::size_t(std::max(m_rows, 0)));
    std::iota(order.begin(), order.end(), 0);
    if (first < 0 || first >= m_rows || column < 0 || column >= m_columns) return order;
    const auto less = [&](int a, int b) {
        const std::string& ta = Cell(a, column)->text;
        const std::string& tb = Cell(b, column)->text;
        double va = 0, vb = 0;
        const bool na = NumberOf(ta, va), nb = NumberOf(tb, vb);
        if (na && nb) return ascending ? va < vb : vb < va;
        if (na != nb) return ascending ? na : nb;   // numbers before texts when ascending
        return ascending ? ta < tb : tb < ta;
    };
    std::stable_sort(order.begin() + first, order.end(), less);
    std::vector<GridCell> cells(m_cells.size());
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c)
            cells[std::size_t(r) * std::size_t(m_columns) + std::size_t(c)] =
                std::move(m_cells[std::size_t(order[std::size_t(r)]) * std::size_t(m_columns) + std::size_t(c)]);
    m_cells.swap(cells);
    if (m_rows > 0 && m_columns > 0) emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
    return order;
}

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns; }

QVariant GridModel::data(const QModelIndex& index, int role) const {
    const GridCell* cell = Cell(index.row(), index.column());
    if (!cell) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return cell->Display();
    return {};
}

bool GridModel::Editable(const GridCell& cell) {
    return cell.kind == INPUT_EDIT ||
           ((cell.kind == INPUT_DROPLIST || cell.kind == INPUT_COMBO) && !cell.listTexts.empty());
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    const GridCell* cell = Cell(index.row(), index.column());
    if (!cell) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.row() < fixedRows || index.column() < fixedColumns) return f;
    if (selectable) f |= Qt::ItemIsSelectable;
    if (Editable(*cell)) f |= Qt::ItemIsEditable;
    if (dragAndDrop) {
        f |= Qt::ItemIsDragEnabled;
        if (cell->kind == INPUT_EDIT || cell->kind == INPUT_COMBO) f |= Qt::ItemIsDropEnabled;
    }
    return f;
}

Qt::DropActions GridModel::supportedDropActions() const {
    return dragAndDrop ? Qt::CopyAction : Qt::IgnoreAction;
}

Qt::DropActions GridModel::supportedDragActions() const {
    return dragAndDrop ? Qt::CopyAction : Qt::IgnoreAction;
}

QStringList GridModel::mimeTypes() const { return {QStringLiteral("text/plain")}; }

QMimeData* GridModel::mimeData(const QModelIndexList& indexes) const {
    if (!dragAndDrop || indexes.isEmpty()) return nullptr;
    // Cells in table order: tabs between the cells of a row, line breaks between rows.
    QModelIndexList sorted = indexes;
    std::sort(sorted.begin(), sorted.end(), [](const QModelIndex& a, const QModelIndex& b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    QString text;
    int lastRow = sorted.front().row();
    bool firstInRow = true;
    for (const QModelIndex& index : sorted) {
        const GridCell* cell = Cell(index.row(), index.column());
        if (!cell) continue;
        if (index.row() != lastRow) {
            text += QLatin1Char('\n');
            lastRow = index.row();
            firstInRow = true;
        }
        if (!firstInRow) text += QLatin1Char('\t');
        text += cell->Display();
        firstInRow = false;
    }
    auto* mime = new QMimeData;
    mime->setText(text);
    return mime;
}

bool GridModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                const QModelIndex& parent) const {
    if (!dragAndDrop || !data || !data->hasText()) return false;
    return (flags(parent) & Qt::ItemIsDropEnabled) != 0;
}

bool GridModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                             const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    // One value per cell: the first line, first field of what was dragged.
    QString text = data->text();
    text = text.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char('\t'), 0, 0);
    emit textDropped(parent.row(), parent.column(), text);
    return true;
}

}  // namespace qb3fdz::grid
