// The grid's model: every cell property as a role, changes announced for exactly the cells
// they touch, a user's edit through setData with its report for an undo stack, and batches.
#include <QPixmap>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <qb3fdz/text.h>

#include "grid/GridCtrl.h"
#include "grid/GridModel.h"
#include "support/gui_support.h"

using namespace qb3fdz::grid;

namespace {

// Drives a CGridCtrl and its GridModel together, with the page's setters on one side and user
// edits on the other. The fixture builds a 4 by 4 table whose row 0 and column 0 are fixed, so
// edits start from cell (1, 1). Properties go in through setters and are read back as item roles,
// while signal spies count what is announced. User edits arrive through setData, CommitEdit, the
// list editor or a click; text and list edits come back as cellEdited, which the fixture collects
// as Edit entries, and toggles as cellToggled.
struct Edit {
    int row, column;
    std::string oldText, newText;
    int oldIndex, newIndex;
};

class GridModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        images.assign(4, QPixmap(16, 16));
        images[1].fill(Qt::green);
        grid = std::make_unique<CGridCtrl>();
        // The grid is given the address of the vector, not the pictures. images is declared before
        // grid and so outlives it, even if TearDown did not reset the grid first.
        grid->SetImageList(&images);
        grid->SetRowCount(4);
        grid->SetColumnCount(4);
        grid->SetFixedRowCount(1);
        grid->SetFixedColumnCount(1);
        grid->SetFixedBkColour(RGBColour(166, 196, 236));
        grid->SetFixedTextColour(RGBColour(0, 0, 255));
        model = grid->Model();
        // The model is the context object, so the connection, whose lambda holds this fixture,
        // ends when the model does.
        QObject::connect(model, &GridModel::cellEdited, model,
                         [this](int r, int c, const std::string& o, const std::string& n, int oi, int ni) {
                             edits.push_back({r, c, o, n, oi, ni});
                         });
    }
    void TearDown() override {
        // The grid goes first and the events it left queued are then handled here, not in the
        // middle of the next test.
        grid.reset();
        qb3fdz::test::ProcessEvents();
    }
    QVariant Data(int row, int column, int role) const { return model->index(row, column).data(role); }

    std::vector<QPixmap> images;
    std::unique_ptr<CGridCtrl> grid;
    GridModel* model = nullptr;
    std::vector<Edit> edits;
};

TEST_F(GridModelTest, RolesServeWhatThePageSet) {
    grid->Model()->SetText(2, 2, GBK("主变"));
    grid->Model()->SetFormat(2, 2, FMT_RIGHT | FMT_VCENTER);
    grid->Model()->SetImage(2, 2, IMG_ON);
    grid->Model()->SetBackground(2, 2, COLOUR_GREY_CELL);
    grid->Model()->SetInputKind(2, 2, INPUT_COMBO);
    // The two lists run in parallel: place 0 is A with value 7, place 1 is the second text with
    // value 9. The list index set below counts places, not values.
    grid->Model()->SetList(2, 2, {"A", GBK("乙")}, {7, 9});
    grid->Model()->SetListIndex(2, 2, 1);
    grid->Model()->SetInitialText(2, 2, "A");
    grid->Model()->SetFlag(2, 2, qb3fdz::grid::ModifiedRole, true);

    EXPECT_EQ(Data(2, 2, Qt::DisplayRole).toString(), QString::fromUtf8("主变"));
    EXPECT_EQ(Data(2, 2, GbkTextRole).toByteArray(), QByteArray(GBK("主变").c_str()));
    EXPECT_EQ(Data(2, 2, FormatRole).toUInt(), UINT(FMT_RIGHT | FMT_VCENTER));
    EXPECT_EQ(Data(2, 2, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(Data(2, 2, ImageRole).toInt(), IMG_ON);
    EXPECT_EQ(Data(2, 2, Qt::DecorationRole).value<QPixmap>().toImage(), images[1].toImage());
    EXPECT_EQ(Data(2, 2, Qt::BackgroundRole).value<QColor>(), QColor(225, 225, 225));
    EXPECT_EQ(Data(2, 2, InputKindRole).toInt(), INPUT_COMBO);
    EXPECT_EQ(Data(2, 2, ListTextsRole).toStringList(), (QStringList{"A", QString::fromUtf8("乙")}));
    EXPECT_EQ(Data(2, 2, ListValuesRole).toList(), (QVariantList{7u, 9u}));
    EXPECT_EQ(Data(2, 2, ListIndexRole).toInt(), 1);
    EXPECT_EQ(Data(2, 2, InitialTextRole).toString(), "A");
    EXPECT_TRUE(Data(2, 2, ModifiedRole).toBool());
    EXPECT_TRUE(Data(2, 2, EditableRole).toBool());
    EXPECT_TRUE(model->flags(model->index(2, 2)) & Qt::ItemIsEditable);

    // Cells with the grid's colours show the fixed or the ordinary colours; a fixed cell never
    // edits; a cell without an initial text has none, not an empty one.
    EXPECT_EQ(Data(0, 2, Qt::BackgroundRole).value<QColor>(), QColor(166, 196, 236));
    EXPECT_EQ(Data(0, 2, Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
    EXPECT_EQ(Data(1, 1, Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 255));
    EXPECT_EQ(Data(1, 1, Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0));
    // INPUT_EDIT would make an ordinary cell editable; row 0 is fixed, and being fixed outranks
    // the input kind.
    grid->Model()->SetInputKind(0, 2, INPUT_EDIT);
    EXPECT_TRUE(Data(0, 2, FixedRole).toBool());
    EXPECT_FALSE(Data(0, 2, EditableRole).toBool());
    EXPECT_FALSE(Data(1, 1, InitialTextRole).isValid());
    EXPECT_FALSE(Data(1, 1, StoredValueRole).isValid());
    EXPECT_FALSE(Data(1, 1, Qt::DecorationRole).isValid());
    EXPECT_FALSE(Data(9, 9, Qt::DisplayRole).isValid());
}

// A page's tool tips are made when one is read, from the state of that moment; a tip set for
// the cell itself wins, and painting never asks for one.
TEST_F(GridModelTest, ToolTipsComeFromTheSourceWhenReadAndACellsOwnTipWins) {
    int asked = 0;
    std::string limit = "10";
    // The source holds asked and limit by reference, and the grid lives on until TearDown, after
    // these locals are gone. Taking the source away at the end of the test cuts that tie.
    model->SetToolTipSource([&](int row, int column) {
        ++asked;
        return row == 2 ? qb3fdz::Utf8ToGbk("上限 " + limit + " 列 " + std::to_string(column)) : std::string();
    });
    EXPECT_EQ(asked, 0);
    grid->resize(300, 200);
    grid->show();
    grid->repaint();
    qb3fdz::test::ProcessEvents();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Data(2, 3, Qt::ToolTipRole).toString(), QString::fromUtf8("上限 10 列 3"));
    // No setter is called and no change is announced, yet the next read says 12: a tip from the
    // source is not cached.
    limit = "12";
    EXPECT_EQ(Data(2, 3, Qt::ToolTipRole).toString(), QString::fromUtf8("上限 12 列 3"));
    EXPECT_TRUE(Data(1, 3, Qt::ToolTipRole).toString().isEmpty());
    // multiData is the second way a view reads roles and has to reach the same source; a tip
    // served only by data() would be missing here.
    std::array<QModelRoleData, 1> roles = {QModelRoleData(Qt::ToolTipRole)};
    model->index(2, 1).multiData(roles);
    EXPECT_EQ(roles[0].data().toString(), QString::fromUtf8("上限 12 列 1"));
    model->SetToolTip(2, 3, qb3fdz::Utf8ToGbk("自己的"));
    EXPECT_EQ(Data(2, 3, Qt::ToolTipRole).toString(), QString::fromUtf8("自己的"));
    model->SetToolTipSource(nullptr);
    EXPECT_TRUE(Data(2, 1, Qt::ToolTipRole).toString().isEmpty());
}

TEST_F(GridModelTest, EachChangeAnnouncesExactlyItsCellAndNoChangeNothing) {
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    struct C {
        int role;
        std::function<void()> set;   // the one setter of the property
    };
    // Each first call has to differ from the cell's starting value and each second call repeats
    // it, so one entry proves both the single announcement and the silence after it.
    const C cases[] = {
        {Qt::DisplayRole, [&] { model->SetText(2, 3, "1.5"); }},
        {FormatRole, [&] { model->SetFormat(2, 3, FMT_CENTER); }},
        {ImageRole, [&] { model->SetImage(2, 3, IMG_OFF); }},
        {Qt::BackgroundRole, [&] { model->SetBackground(2, 3, RGBColour(225, 225, 225)); }},
        {Qt::ForegroundRole, [&] { model->SetForeground(2, 3, RGBColour(1, 2, 3)); }},
        {InputKindRole, [&] { model->SetInputKind(2, 3, INPUT_EDIT); }},
        {ModifiedRole, [&] { model->SetFlag(2, 3, ModifiedRole, true); }},
        {CompareMarkRole, [&] { model->SetFlag(2, 3, CompareMarkRole, true); }},
        {LintMarkRole, [&] { model->SetFlag(2, 3, LintMarkRole, true); }},
        {StoredValueRole, [&] { model->SetStoredValue(2, 3, 0.1f); }},
        {Qt::ToolTipRole, [&] { model->SetToolTip(2, 3, qb3fdz::Utf8ToGbk("上限 10")); }},
        {InitialTextRole, [&] { model->SetInitialText(2, 3, "1.5"); }},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.role);
        changed.clear();
        c.set();
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed[0][0].value<QModelIndex>(), model->index(2, 3));
        EXPECT_EQ(changed[0][1].value<QModelIndex>(), model->index(2, 3));
        // An empty role list is allowed because Qt takes it to mean that all roles may have
        // changed.
        EXPECT_TRUE(changed[0][2].value<QList<int>>().isEmpty() || changed[0][2].value<QList<int>>().contains(c.role));
        c.set();   // the same again
        EXPECT_EQ(changed.count(), 1);
    }
    EXPECT_EQ(Data(2, 3, Qt::ToolTipRole).toString(), QString::fromUtf8("上限 10"));
    EXPECT_EQ(grid->GetItemFgColour(2, 3), RGBColour(1, 2, 3));
    EXPECT_TRUE(Data(2, 3, CompareMarkRole).toBool());
    // The stored value is the exact float; -0 is a value of its own.
    EXPECT_EQ(Data(2, 3, StoredValueRole).toFloat(), 0.1f);
    // -0.0f == 0.0f is true, so a plain comparison would take the second call for no change and
    // leave the sign in place.
    model->SetStoredValue(2, 3, -0.0f);
    model->SetStoredValue(2, 3, 0.0f);
    EXPECT_FALSE(std::signbit(Data(2, 3, StoredValueRole).toFloat()));
    // The spy was last cleared for the initial text, which added 1; -0.0f and 0.0f add one each,
    // giving 3.
    EXPECT_EQ(changed.count(), 3);
    model->SetStoredValue(2, 3, std::nullopt);
    EXPECT_FALSE(Data(2, 3, StoredValueRole).isValid());
}

TEST_F(GridModelTest, UserEditThroughSetDataFollowsTheInitialTextAndIsReportedForUndo) {
    grid->Model()->SetInputKind(1, 1, INPUT_EDIT);
    grid->Model()->SetText(1, 1, "2.000");
    grid->Model()->SetInitialText(1, 1, "1.000");
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(model->setData(model->index(1, 1), QString(""), Qt::EditRole));
    EXPECT_EQ(grid->GetItemText(1, 1), "1.000");   // an empty edit brings back the initial text
    EXPECT_FALSE(grid->IsItemModified(1, 1));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].oldText, "2.000");
    // The report carries the text the cell ended up with, not the empty string that was typed, so
    // an undo stack can apply either text again.
    EXPECT_EQ(edits[0].newText, "1.000");

    // An undo stack re-applies the old text through CommitEdit: the page hears of it as of an edit.
    QSignalSpy ended(grid.get(), &CGridCtrl::editEnded);
    grid->CommitEdit(1, 1, edits[0].oldText);
    EXPECT_EQ(grid->GetItemText(1, 1), "2.000");
    // 2.000 differs from the initial 1.000, so the mark comes on; it follows this comparison and
    // not whether the text came from an undo.
    EXPECT_TRUE(grid->IsItemModified(1, 1));
    EXPECT_EQ(ended.count(), 1);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[1].newText, "2.000");

    // A page's own text is no edit: no report, no mark.
    grid->Model()->SetText(1, 1, "3.000");
    EXPECT_EQ(edits.size(), 2u);
    EXPECT_TRUE(grid->IsItemModified(1, 1));
}

TEST_F(GridModelTest, AListChoiceIsByPlaceSoEntriesThatReadTheSameStayApart) {
    const std::string name = GBK("主变");
    grid->Model()->SetInputKind(1, 2, INPUT_DROPLIST);
    grid->Model()->SetList(1, 2, {name, name}, {101, 102});
    grid->Model()->SetText(1, 2, name);
    grid->Model()->SetListIndex(1, 2, 0);
    grid->Model()->SetInitialText(1, 2, name);
    ASSERT_TRUE(model->setData(model->index(1, 2), 1, ListChoiceRole));
    EXPECT_EQ(grid->GetItemListIndex(1, 2), 1);
    EXPECT_FALSE(grid->IsItemModified(1, 2));   // the mark follows the text
    // Text and mark are the same before and after, so the two places, 0 and 1, are all that lets
    // an undo tell the choice from no change.
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].oldIndex, 0);
    EXPECT_EQ(edits[0].newIndex, 1);
    // Through the editor: the chosen place reaches the model too.
    ASSERT_TRUE(grid->BeginEdit(1, 2));
    grid->SelectListEntry(0);
    EXPECT_EQ(grid->GetItemListIndex(1, 2), 0);
    // With equal texts only the place leads to the right value: place 0 gives 101, place 1 would
    // give 102.
    EXPECT_EQ(grid->GetItemListValues(1, 2)[std::size_t(grid->GetItemListIndex(1, 2))], 101u);
}

TEST_F(GridModelTest, AToggleFlipsOnlyOffAndOnAndIsReported) {
    std::vector<std::array<int, 4>> toggles;
    QObject::connect(model, &GridModel::cellToggled, model,
                     [&](int r, int c, int o, int n) { toggles.push_back({r, c, o, n}); });
    grid->Model()->SetInputKind(1, 1, INPUT_TOGGLE);
    grid->Model()->SetImage(1, 1, IMG_ON);
    grid->Model()->SetInputKind(1, 2, INPUT_TOGGLE);
    grid->Model()->SetImage(1, 2, IMG_UNAVAILABLE);
    grid->Model()->SetImage(1, 3, IMG_OFF);   // no toggle cell
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // The same click on three cells changes only (1, 1): IMG_UNAVAILABLE is neither on nor off,
    // and (1, 3) has a picture but no toggle kind.
    for (int c = 1; c < 4; ++c) grid->ClickCell(1, c, Qt::LeftButton);
    EXPECT_EQ(grid->GetItemImage(1, 1), IMG_OFF);
    EXPECT_EQ(grid->GetItemImage(1, 2), IMG_UNAVAILABLE);
    EXPECT_EQ(grid->GetItemImage(1, 3), IMG_OFF);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(toggles.size(), 1u);
    EXPECT_EQ(toggles[0], (std::array<int, 4>{1, 1, IMG_ON, IMG_OFF}));
    EXPECT_TRUE(edits.empty());
}

TEST_F(GridModelTest, ABatchAnnouncesEachTouchedRowOnceAndEqualRowsAsOneBlock) {
    grid->SetRowCount(8);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    {
        GridBatch outer(model);
        // Four rows, three columns and two properties make 24 changes. Each row covers columns 1
        // to 3, so rows 1 to 4 merge into one block from (1, 1) to (4, 3).
        for (int r = 1; r < 5; ++r) {
            GridBatch inner(model);   // nested batches end with the outer one
            for (int c = 1; c < 4; ++c) {
                grid->Model()->SetText(r, c, "x");
                grid->Model()->SetInputKind(r, c, INPUT_EDIT);
            }
        }
        // Row 6 touches column 2 alone and row 5 nothing, so it becomes a block of its own.
        grid->Model()->SetImage(6, 2, IMG_ON);
        EXPECT_EQ(changed.count(), 0);
    }
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), model->index(1, 1));
    EXPECT_EQ(changed[0][1].value<QModelIndex>(), model->index(4, 3));
    EXPECT_EQ(changed[1][0].value<QModelIndex>(), model->index(6, 2));
    EXPECT_EQ(changed[1][1].value<QModelIndex>(), model->index(6, 2));

    // A table rebuilt inside a batch: the reset announces the table, the batch what follows.
    changed.clear();
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    {
        GridBatch batch(model);
        // This change waits in the batch while SetRowCount(3) removes row 7. It has to be dropped
        // with the row, or the batch would announce a cell outside the table.
        grid->Model()->SetText(7, 3, "gone");
        grid->SetRowCount(3);
        grid->Model()->SetText(2, 1, "y");
    }
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), model->index(2, 1));
}

}  // namespace
