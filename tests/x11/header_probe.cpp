// A grid whose fixed-row borders resize its columns, shown on the display of the environment,
// for a test that drags the borders through a real X server. It prints where the borders are
// (in the window's coordinates), then each change of a column width and each click:
//
//   border 2 X Y       the right border of column 2 in the fixed row
//   border 0 X Y       the right border of the fixed column 0, in the corner
//   width C W          column C is now W pixels wide
//   click R C          a click on cell (R, C)
//
// It ends by itself after 60 s.
#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "grid/GridCtrl.h"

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
    grid.resize(420, 200);
    grid.show();
    QObject::connect(&grid, &CGridCtrl::columnClicked, &grid, [](int row, int column, int, int) {
        std::printf("click %d %d\n", row, column);
        std::fflush(stdout);
    });

    std::vector<int> widths(5, 60);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &grid, [&] {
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
        std::fflush(stdout);
        poll.start(20);
    });
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}
