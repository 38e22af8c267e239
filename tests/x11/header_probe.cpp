// A grid whose fixed-row borders resize its columns, with a value cell (2, 2) and a switch
// (3, 3), shown on the display of the environment, for tests that drag the borders and click
// the cells through a real X server. It prints where the borders and the two cells are (in the
// window's coordinates), then each change of a column width, each click, each opened editor,
// each end of an edit and each toggle:
//
//   border 2 X Y       the right border of column 2 in the fixed row
//   border 0 X Y       the right border of the fixed column 0, in the corner
//   cell R C X Y       the middle of cell (R, C)
//   width C W          column C is now W pixels wide
//   click R C          a click on cell (R, C)
//   editor R C         an editor opened on cell (R, C)
//   edited R C TEXT    an edit of cell (R, C) ended with TEXT
//   toggled R C IMAGE  cell (R, C) now shows image IMAGE (0 off, 1 on)
//
// It ends by itself after 60 s.
#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "grid/GridCtrl.h"
#include "grid/GridModel.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CGridCtrl grid;
    grid.setWindowTitle("qb3fdz header probe");
    grid.SetRowCount(5);
    grid.SetColumnCount(5);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    for (int c = 0; c < 5; ++c) grid.SetColumnWidth(c, 60);
    grid.SetColumnResize(true);
    using namespace qb3fdz::grid;
    grid.Model()->SetInputKind(2, 2, INPUT_EDIT);
    grid.Model()->SetText(2, 2, "1.000");
    grid.Model()->SetInputKind(3, 3, INPUT_TOGGLE);
    grid.Model()->SetImage(3, 3, IMG_OFF);
    grid.resize(420, 200);
    grid.show();
    QObject::connect(&grid, &CGridCtrl::columnClicked, &grid, [](int row, int column, int, int) {
        std::printf("click %d %d\n", row, column);
        std::fflush(stdout);
    });

    QObject::connect(&grid, &CGridCtrl::editEnded, &grid, [&grid](int row, int column) {
        std::printf("edited %d %d %s\n", row, column, grid.GetItemText(row, column).c_str());
        std::fflush(stdout);
    });
    QObject::connect(grid.Model(), &GridModel::cellToggled, &grid, [](int row, int column, int, int image) {
        std::printf("toggled %d %d %d\n", row, column, image);
        std::fflush(stdout);
    });

    std::vector<int> widths(5, 60);
    bool editing = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &grid, [&] {
        if (grid.IsEditing() != editing) {
            editing = grid.IsEditing();
            if (editing) std::printf("editor %d %d\n", grid.GetFocusRow(), grid.GetFocusColumn());
            std::fflush(stdout);
        }
        for (int c = 0; c < 5; ++c) {
            if (grid.GetColumnWidth(c) == widths[std::size_t(c)]) continue;
            widths[std::size_t(c)] = grid.GetColumnWidth(c);
            std::printf("width %d %d\n", c, widths[std::size_t(c)]);
            std::fflush(stdout);
        }
    });
    QTimer::singleShot(500, &grid, [&] {
        // Two pixels inside each border, in the middle of the fixed row.
        const auto* body = qobject_cast<const QTableView*>(grid.View());
        const QRect vp = body->viewport()->geometry();
        const QPoint origin = body->mapTo(&grid, vp.topLeft());
        const int y = origin.y() - grid.GetRowHeight(0) / 2;
        std::printf("border 2 %d %d\n", origin.x() + body->columnViewportPosition(2) + grid.GetColumnWidth(2) - 2, y);
        std::printf("border 0 %d %d\n", origin.x() - 2, y);
        for (const auto& [row, column] : {std::pair(2, 2), std::pair(3, 3)}) {
            const QRect cell = body->visualRect(grid.Model()->index(row, column));
            std::printf("cell %d %d %d %d\n", row, column, origin.x() + cell.center().x(), origin.y() + cell.center().y());
        }
        std::fflush(stdout);
        poll.start(20);
    });
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}
