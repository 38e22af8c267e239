/*
 * Stores a table's cells in one row-by-row vector and serves them to Qt views as roles. Setters
 * find the cell, return early when nothing would change, store the value and pass through Touched,
 * which raises the revision and either emits dataChanged at once or, inside a batch, widens the
 * row's span of touched columns for EndBatch to send. The user's actions arrive through setData,
 * which hands them to EditCell or ToggleCell; these also emit cellEdited or cellToggled after
 * storing. Reads go through data or multiData into Value, which resolves colours, images and texts
 * for the role asked.
 */
#include "grid/GridModel.h"

#include <QStringList>
#include <algorithm>
#include <bit>

#include "ui/QtText.h"

namespace qb3fdz::grid {

namespace {

// FMT_LEFT is zero and cannot be tested, so left is what remains when neither other bit is set;
// right wins if both right and centre are given. FMT_DEFAULT gives left and vertically centred.
Qt::Alignment AlignmentOf(UINT format) {
    Qt::Alignment a = (format & FMT_RIGHT) ? Qt::AlignRight : (format & FMT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
    a |= (format & FMT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
    return a;
}

// Red is the low byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is ignored.
QColor ColourOf(DWORD c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// The explicit size keeps the text whole even with a zero byte in it, and the array holds its own
// copy of the bytes.
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

// A byte array is taken as GBK already and copied unchanged; any other variant is read as a Qt
// string and converted.
std::string Gbk(const QVariant& v) {
    if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray b = v.toByteArray();
        return std::string(b.constData(), std::size_t(b.size()));
    }
    return FromQt(v.toString());
}

}  // namespace

// Joins the non-empty parts in a fixed order: own tip, compare text, lint text. The line break is
// added only between parts, so an empty own tip with "A" and "B" gives "A", a break, then "B".
std::string GridCell::ToolTipWith(const std::string& own) const {
    std::string tip = own;
    for (const std::string* line : {&compareText, &lintText})
        if (!line->empty()) tip += (tip.empty() ? "" : "\n") + *line;
    return tip;
}

// Tells whether an in-place editor can open. A list kind without entries has nothing to offer and
// counts as not editable; a toggle is not editable either, since it changes through ToggleCell.
bool GridCell::Editable() const {
    return kind == INPUT_EDIT || ((kind == INPUT_DROPLIST || kind == INPUT_COMBO) && !listTexts.empty());
}

// Converts on first use and keeps the result. A separate flag marks it as current because an empty
// string is a valid result too; code that changes text must reset that flag, as SetText does.
const QString& GridCell::Display() const {
    if (!displayValid) {
        display = text.empty() ? QString() : ToQt(text);
        displayValid = true;
    }
    return display;
}

// Also drops the separate edit text, so that EditRole falls back to the new text. A caller that
// wants both must therefore set the edit text after the text.
void GridCell::SetText(std::string gbk) {
    text = std::move(gbk);
    editText.clear();
    displayValid = false;
}

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent) {}

// Cells lie row by row: with 5 columns, cell (2, 3) is at 2 * 5 + 3 = 13. An invalid position
// gives null, which the setters rely on to ignore it. The pointer is good only until Resize
// rebuilds the vector.
const GridCell* GridModel::Cell(int row, int column) const {
    return Valid(row, column) ? &m_cells[std::size_t(row) * std::size_t(m_columns) + std::size_t(column)]
                              : nullptr;
}

GridCell* GridModel::MutableCell(int row, int column) {
    return const_cast<GridCell*>(std::as_const(*this).Cell(row, column));
}

// Negative counts become 0. Cells inside both the old and new sizes survive, and new ones start
// with GridCell's defaults.
void GridModel::Resize(int rows, int columns) {
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    if (rows == m_rows && columns == m_columns) return;
    ++m_revision;
    beginResetModel();
    if (columns == m_columns) {
        // With the column count unchanged every offset stays the same, so the vector can grow or
        // shrink at its end.
        m_cells.resize(std::size_t(rows) * std::size_t(columns));
    } else {
        // A new column count shifts the offsets: going from 3 to 5 columns, cell (1, 2) moves from
        // 5 to 7. The cells are moved to a fresh vector so that none is overwritten before it is
        // read.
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
    // Keeps the fixed counts within the table, the same range SetFixed enforces.
    m_fixedRows = std::min(m_fixedRows, rows);
    m_fixedColumns = std::min(m_fixedColumns, columns);
    // The reset announces every cell: what a batch collected so far is covered by it.
    if (m_batchDepth > 0) m_dirty.assign(std::size_t(rows), {-1, -1});
    endResetModel();
}

// Clamped to the present size, so the table must be resized before larger fixed counts are set.
void GridModel::SetFixed(int rows, int columns) {
    rows = std::clamp(rows, 0, m_rows);
    columns = std::clamp(columns, 0, m_columns);
    if (rows == m_fixedRows && columns == m_fixedColumns) return;
    m_fixedRows = rows;
    m_fixedColumns = columns;
    // Colours, flags and editability of the cells depend on it.
    if (m_rows > 0 && m_columns > 0) {
        if (m_batchDepth > 0) {
            for (int r = 0; r < m_rows; ++r) {
                // Touching the first and last column is enough, because a batch keeps one span per
                // row and these two make it cover the whole row.
                Touched(r, 0);
                Touched(r, m_columns - 1);
            }
        } else {
            emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
        }
    }
}

// The colours are not compared with the old ones, and the change is announced at once even inside
// a batch.
void GridModel::SetColours(const GridColours& colours) {
    m_colours = colours;
    if (m_rows > 0 && m_columns > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1), {Qt::BackgroundRole, Qt::ForegroundRole});
}

// Keeps the pointer without owning it, so the list must outlive its use here. Calling again with
// the same pointer still announces the decorations, which lets views pick up changed images.
void GridModel::SetImageList(const std::vector<QPixmap>* images) {
    m_images = images;
    if (m_rows > 0 && m_columns > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1), {Qt::DecorationRole});
}

// The common end of the cell setters. The revision rises at once even inside a batch, while the
// signal waits for EndBatch; the roles are not kept in that case.
void GridModel::Touched(int row, int column, std::initializer_list<int> roles) {
    ++m_revision;
    if (m_batchDepth == 0) {
        const QModelIndex i = index(row, column);
        emit dataChanged(i, i, QList<int>(roles));
        return;
    }
    if (m_dirty.size() != std::size_t(m_rows)) m_dirty.resize(std::size_t(m_rows), {-1, -1});
    auto& [first, last] = m_dirty[std::size_t(row)];
    // A span of -1 means untouched. Touching columns 6 and then 2 gives 2 to 6, so the columns
    // between are announced as well.
    first = first < 0 ? column : std::min(first, column);
    last = std::max(last, column);
}

// Batches nest: only the outermost call clears the spans, so an inner one keeps what was collected
// before it.
void GridModel::BeginBatch() {
    if (m_batchDepth++ == 0) m_dirty.assign(std::size_t(m_rows), {-1, -1});
}

void GridModel::EndBatch() {
    // A call without a matching BeginBatch does nothing, and an inner EndBatch only lowers the
    // depth.
    if (m_batchDepth == 0 || --m_batchDepth > 0) return;
    std::vector<std::pair<int, int>> dirty;
    // The spans are taken out before any signal goes out, so a listener that changes cells or
    // opens a new batch does not disturb this loop. The limits are checked against the current
    // size on each pass, as a listener may also resize the table.
    dirty.swap(m_dirty);
    // Consecutive rows with the same touched columns go out as one block.
    for (int r = 0; r < int(dirty.size()) && r < m_rows;) {
        const auto span = dirty[std::size_t(r)];
        if (span.first < 0) {
            ++r;
            continue;
        }
        int end = r + 1;
        while (end < int(dirty.size()) && end < m_rows && dirty[std::size_t(end)] == span) ++end;
        // If rows 0 to 2 have span 1 to 3 and row 3 has 1 to 1, two signals go out. No roles are
        // named, which in Qt means that any of them may have changed.
        emit dataChanged(index(r, span.first), index(end - 1, std::min(span.second, m_columns - 1)));
        r = end;
    }
}

// Setting the text a cell already has changes nothing, so a separate edit text then stays in
// place.
void GridModel::SetText(int row, int column, const std::string& gbk) {
    GridCell* cell = MutableCell(row, column);
    if (!cell || cell->text == gbk) return;
    cell->SetText(gbk);
    Touched(row, column, {Qt::DisplayRole, Qt::EditRole, GbkTextRole});
}

// Gives the editor a text other than the displayed one; an empty one makes EditRole return the
// display text again.
void GridModel::SetEditText(int row, int column, const std::string& gbk) {
    GridCell* cell = MutableCell(row, column);
    if (!cell || cell->editText == gbk) return;
    cell->editText = gbk;
    Touched(row, column, {Qt::EditRole});
}

// The shared path for single-field properties: store and announce only a real difference, so
// repeated settings cost no repaint.
template <class Field, class V>
void GridModel::Assign(int row, int column, Field GridCell::*field, V value, std::initializer_list<int> roles) {
    GridCell* cell = MutableCell(row, column);
    if (!cell || cell->*field == value) return;
    cell->*field = value;
    Touched(row, column, roles);
}

void GridModel::SetFormat(int row, int column, UINT format) {
    Assign(row, column, &GridCell::format, format, {FormatRole, Qt::TextAlignmentRole});
}

// Any negative image becomes IMG_NONE, so equal states compare equal.
void GridModel::SetImage(int row, int column, int image) {
    Assign(row, column, &GridCell::image, image < 0 ? int(IMG_NONE) : image, {ImageRole, Qt::DecorationRole});
    // A switch carries the modified mark while it differs from what it first showed.
    if (const GridCell* cell = Cell(row, column); cell && cell->hasInitImage)
        SetFlag(row, column, ModifiedRole, cell->image != cell->initImage);
}

// The initial image itself is not announced; views hear of it only if the modified mark changes.
void GridModel::SetInitialImage(int row, int column, int image) {
    GridCell* cell = MutableCell(row, column);
    if (!cell) return;
    cell->initImage = image < 0 ? int(IMG_NONE) : image;
    cell->hasInitImage = true;
    SetFlag(row, column, ModifiedRole, cell->image != cell->initImage);
}

void GridModel::SetBackground(int row, int column, DWORD colour) {
    Assign(row, column, &GridCell::bk, colour, {Qt::BackgroundRole});
}

void GridModel::SetForeground(int row, int column, DWORD colour) {
    Assign(row, column, &GridCell::fg, colour, {Qt::ForegroundRole});
}

// A kind outside the known range becomes read-only. EditableRole is announced too because it is
// derived from the kind.
void GridModel::SetInputKind(int row, int column, int kind) {
    Assign(row, column, &GridCell::kind, (kind >= INPUT_NONE && kind <= INPUT_TOGGLE) ? kind : int(INPUT_NONE),
           {InputKindRole, EditableRole});
}

// The index is checked against the present entries, so SetList has to come first; anything outside
// becomes -1. The cell's text is left alone, unlike in EditCell.
void GridModel::SetListIndex(int row, int column, int index) {
    const GridCell* cell = Cell(row, column);
    if (!cell) return;
    Assign(row, column, &GridCell::listIndex, (index >= 0 && index < int(cell->listTexts.size())) ? index : -1,
           {ListIndexRole});
}

// Accepts the three mark roles and ignores others. It sets the flag alone, without the text that
// SetMark keeps beside it.
void GridModel::SetFlag(int row, int column, Role role, bool on) {
    switch (role) {
    case ModifiedRole: Assign(row, column, &GridCell::modified, on, {int(role)}); break;
    case CompareMarkRole: Assign(row, column, &GridCell::compareMark, on, {int(role)}); break;
    case LintMarkRole: Assign(row, column, &GridCell::lintMark, on, {int(role)}); break;
    default: break;
    }
}

void GridModel::SetList(int row, int column, const std::vector<std::string>& texts,
                        const std::vector<DWORD>& values) {
    GridCell* cell = MutableCell(row, column);
    if (!cell) return;
    cell->listTexts = texts;
    // Values are made as many as the texts: three texts with two values leave the third value 0,
    // and surplus values are dropped.
    cell->listValues.assign(texts.size(), 0);
    std::copy_n(values.begin(), std::min(values.size(), texts.size()), cell->listValues.begin());
    // An index that still fits is kept even if the entry there now has another text.
    if (cell->listIndex >= int(texts.size())) cell->listIndex = -1;
    Touched(row, column, {ListTextsRole, ListValuesRole, ListIndexRole, EditableRole});
}

void GridModel::SetInitialText(int row, int column, const std::string& gbk) {
    GridCell* cell = MutableCell(row, column);
    // hasInit separates an empty initial text from none at all, so the first empty one is still
    // stored. The modified mark is not recomputed here.
    if (!cell || (cell->hasInit && cell->initText == gbk)) return;
    cell->initText = gbk;
    cell->hasInit = true;
    Touched(row, column, {InitialTextRole, InitialGbkRole});
}

// The flag follows the text: a non-empty text sets the mark and an empty one clears both. The tool
// tip is announced because it includes the text.
void GridModel::SetMark(int row, int column, Role mark, const std::string& gbk) {
    GridCell* cell = MutableCell(row, column);
    if (!cell || (mark != CompareMarkRole && mark != LintMarkRole)) return;
    bool& flag = mark == CompareMarkRole ? cell->compareMark : cell->lintMark;
    std::string& text = mark == CompareMarkRole ? cell->compareText : cell->lintText;
    if (flag == !gbk.empty() && text == gbk) return;
    flag = !gbk.empty();
    text = gbk;
    Touched(row, column, {int(mark), mark == CompareMarkRole ? int(CompareTextRole) : int(LintTextRole), Qt::ToolTipRole});
}

void GridModel::SetToolTip(int row, int column, const std::string& gbk) {
    GridCell* cell = MutableCell(row, column);
    if (!cell || cell->toolTip == gbk) return;
    cell->toolTip = gbk;
    Touched(row, column, {Qt::ToolTipRole});
}

// Settles what an edit means for the cell, in order: a valid list index, the initial text for an
// empty entry, then a search of the list. With entries "Off" and "On" and initial text "Off", an
// empty text without an index gives index 0, "Off" and no modified mark.
void GridModel::EditCell(int row, int column, const std::string& gbk, int listIndex) {
    GridCell* cell = MutableCell(row, column);
    if (!cell) return;
    const std::string oldText = cell->text;
    const int oldIndex = cell->listIndex;
    // Copied before the cell changes, because gbk may refer to the cell's own text, as it does for
    // ListChoiceRole.
    std::string text = gbk;
    const int entries = int(cell->listTexts.size());
    // An explicit index makes any cell with entries a list cell, whatever its kind; a list kind
    // without entries is treated as plain text.
    const bool listCell = entries > 0 && (cell->kind == INPUT_DROPLIST || cell->kind == INPUT_COMBO || listIndex >= 0);
    if (listCell) {
        // Finds the first of equal entries; a later duplicate can be reached only by its index.
        const auto find = [&](const std::string& t) {
            auto it = std::find(cell->listTexts.begin(), cell->listTexts.end(), t);
            return it == cell->listTexts.end() ? -1 : int(it - cell->listTexts.begin());
        };
        int chosen = listIndex >= 0 && listIndex < entries ? listIndex : -1;
        if (chosen < 0 && text.empty() && cell->hasInit) text = cell->initText;
        if (chosen < 0) chosen = find(text);
        if (chosen >= 0) {
            cell->listIndex = chosen;
            text = cell->listTexts[std::size_t(chosen)];
        } else if (cell->kind == INPUT_DROPLIST) {
            text = cell->text;   // a drop list takes nothing but its own entries
        } else {
            cell->listIndex = -1;   // typed into a combo
        }
    } else if (text.empty() && cell->hasInit) {
        text = cell->initText;
    }
    if (text != cell->text) cell->SetText(std::move(text));
    // Without an initial text there is nothing to differ from, so the mark is cleared.
    cell->modified = cell->hasInit && cell->text != cell->initText;
    // Runs even when the text stayed the same, so each edit of a valid cell raises the revision
    // and emits cellEdited.
    Touched(row, column);
    emit cellEdited(row, column, oldText, cell->text, oldIndex, cell->listIndex);
}

// Refuses any image other than off and on, so a toggle showing IMG_UNAVAILABLE stays as it is and
// false is returned.
bool GridModel::ToggleCell(int row, int column) {
    const GridCell* cell = Cell(row, column);
    if (!cell || cell->kind != INPUT_TOGGLE || (cell->image != IMG_OFF && cell->image != IMG_ON)) return false;
    const int old = cell->image;
    // Going through SetImage keeps the modified mark in step before cellToggled is emitted.
    SetImage(row, column, old == IMG_OFF ? IMG_ON : IMG_OFF);
    emit cellToggled(row, column, old, cell->image);
    return true;
}

// Zero under a valid parent, since the cells of a table have no children.
int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns; }

// A cell's own colour wins over the grid's. COLOUR_DEFAULT cannot clash with an RGBColour value,
// whose top byte is 0.
QColor GridModel::Resolve(DWORD own, bool fixed, bool text) const {
    if (own != COLOUR_DEFAULT) return ColourOf(own);
    if (text) return fixed ? m_colours.fixedText : m_colours.text;
    return fixed ? m_colours.fixedBk : m_colours.textBk;
}

void GridModel::SetToolTipSource(ToolTipSource source) { m_toolTipSource = std::move(source); }

QVariant GridModel::data(const QModelIndex& index, int role) const {
    const GridCell* cell = Cell(index.row(), index.column());
    if (cell && role == Qt::ToolTipRole) {
        // The source is asked only when the cell has no tip of its own, and anew for each request;
        // compare and lint lines are added to either.
        const std::string own =
            cell->toolTip.empty() && m_toolTipSource ? m_toolTipSource(index.row(), index.column()) : cell->toolTip;
        const std::string tip = cell->ToolTipWith(own);
        return tip.empty() ? QString() : ToQt(tip);
    }
    return cell ? Value(*cell, IsFixed(index.row(), index.column()), role) : QVariant();
}

// Looks the cell up once for all the roles. Tool tips go through data because their source needs
// the row and column, which Value does not receive.
void GridModel::multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const {
    const GridCell* cell = Cell(index.row(), index.column());
    const bool fixed = IsFixed(index.row(), index.column());
    for (QModelRoleData& roleData : roleDataSpan)
        roleData.setData(roleData.role() == Qt::ToolTipRole ? data(index, Qt::ToolTipRole)
                         : cell                             ? Value(*cell, fixed, roleData.role())
                                                            : QVariant());
}

QVariant GridModel::Value(const GridCell& c, bool fixed, int role) const {
    const GridCell* cell = &c;
    switch (role) {
    case Qt::DisplayRole: return cell->Display();
    case Qt::EditRole: return cell->editText.empty() ? cell->Display() : ToQt(cell->editText);
    case Qt::BackgroundRole: return Resolve(cell->bk, fixed, false);
    case Qt::ForegroundRole: return Resolve(cell->fg, fixed, true);
    case Qt::DecorationRole:
        // An image number beyond the list or a null pixmap yields no decoration.
        if (m_images && cell->image >= 0 && std::size_t(cell->image) < m_images->size() &&
            !(*m_images)[std::size_t(cell->image)].isNull())
            return (*m_images)[std::size_t(cell->image)];
        return {};
    case Qt::TextAlignmentRole: return QVariant::fromValue(AlignmentOf(cell->format));
    case Qt::ToolTipRole: {
        const std::string tip = cell->ToolTipWith(cell->toolTip);
        return tip.empty() ? QString() : ToQt(tip);
    }
    case CompareTextRole: return ToQt(cell->compareText);
    case LintTextRole: return ToQt(cell->lintText);
    case GbkTextRole: return Bytes(cell->text);
    case FormatRole: return cell->format;
    case ImageRole: return cell->image;
    case InputKindRole: return cell->kind;
    case ListTextsRole: {
        QStringList texts;
        texts.reserve(qsizetype(cell->listTexts.size()));
        for (const std::string& t : cell->listTexts) texts.append(ToQt(t));
        return texts;
    }
    case ListValuesRole: {
        QVariantList values;
        for (DWORD v : cell->listValues) values.append(uint(v));
        return values;
    }
    case ListIndexRole: return cell->listIndex;
    // An invalid variant tells readers that there is no initial text, as distinct from an empty
    // one.
    case InitialTextRole: return cell->hasInit ? QVariant(ToQt(cell->initText)) : QVariant();
    case InitialGbkRole: return cell->hasInit ? QVariant(Bytes(cell->initText)) : QVariant();
    case ModifiedRole: return cell->modified;
    case CompareMarkRole: return cell->compareMark;
    case LintMarkRole: return cell->lintMark;
    case StoredValueRole: return cell->hasStored ? QVariant(cell->stored) : QVariant();
    case FixedRole: return fixed;
    case EditableRole: return !fixed && cell->Editable();
    default: return {};
    }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Qt's path is the views': the user's edit, list choice and toggle. A page sets a cell's
    // properties through the setters, the one way of each.
    const int row = index.row(), column = index.column();
    const GridCell* cell = Cell(row, column);
    if (!cell) return false;
    switch (role) {
    case Qt::EditRole:
        EditCell(row, column, Gbk(value), -1);
        return true;
    case ListChoiceRole:
        // A negative choice passes the current text without an index, so EditCell looks that text
        // up in the list.
        EditCell(row, column, cell->text, value.toInt() >= 0 ? value.toInt() : -1);
        return true;
    case ToggleRole: return ToggleCell(row, column);
    default: return false;
    }
}

void GridModel::SetStoredValue(int row, int column, std::optional<float> value) {
    GridCell* cell = MutableCell(row, column);
    if (!cell) return;
    if (!value) {
        // Only the flag is cleared; the old number remains in the field but is no longer reported.
        Assign(row, column, &GridCell::hasStored, false, {StoredValueRole});
        return;
    }
    // Compared by bits: -0 and 0, and every NaN, are values of their own.
    if (cell->hasStored && std::bit_cast<quint32>(cell->stored) == std::bit_cast<quint32>(*value)) return;
    cell->hasStored = true;
    cell->stored = *value;
    Touched(row, column, {StoredValueRole});
}

// Fixed cells are enabled but neither selectable nor editable. Toggles lack the editable flag, so
// no editor opens for them.
Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    const GridCell* cell = Cell(index.row(), index.column());
    if (!cell) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (IsFixed(index.row(), index.column())) return f;
    f |= Qt::ItemIsSelectable;   // the body's one selected cell is its current one
    if (cell->Editable()) f |= Qt::ItemIsEditable;
    return f;
}

}  // namespace qb3fdz::grid
