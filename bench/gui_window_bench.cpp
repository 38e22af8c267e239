// The settings window on the largest configuration (96 analog channels): the time from
// SetQB3FDZFrm to the first paint of the window against a plain Qt window with a table of
// the same number of cells, and the time of a tab switch (save of the page left, fill of the
// page shown, repaint); and Apply's wait on the window's thread with the team history on a
// PostgreSQL server (QB3FDZ_BENCH_PG, an engineer's connection to a set-up database) against the
// same with the history beside the file and against the durable save alone.
//
//   QT_QPA_PLATFORM=offscreen qb3fdz_gui_bench
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QTableWidget>
#include <QHeaderView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <qb3fdz/qb3fdz.h>

#include "bench/bench_folder.h"

#include "shell/DZFrame.h"
#include "shell/DocTemplate.h"
#include "shell/ModuleState.h"
#include "support/settings_record.h"
#include "support/station_builder.h"
#include "ui/Fonts.h"
#include "ui/MessageBox.h"

namespace {

constexpr int kRows = 97;      // header row and 96 channels, as the analog page
constexpr int kColumns = 21;

// Milliseconds from the call of open() (which creates and shows a window) to the first paint
// of any widget; the window is returned in window.
template <class Open>
double FirstPaintMs(Open&& open, QWidget*& window) {
    QElapsedTimer t;
    t.start();
    struct AnyPaint : QObject {
        bool painted = false;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint && o->isWidgetType()) painted = true;
            return false;
        }
    } any;
    qApp->installEventFilter(&any);
    window = open();
    while (!any.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = t.nsecsElapsed() / 1e6;
    qApp->removeEventFilter(&any);
    return ms;
}

struct Settings {
    CQB3FDZFile file;
    Settings() {
        qb3fdz::test::BuildLargest(*file.SCFFile());
        CSCFFile& cfg = *file.SCFFile();
        QB3_FDZ rec = qb3fdz::test::ValidSettings(6, 8);
        for (int i = 0; i < 96; ++i) {
            const CHNL_STRUCT* c = cfg.GetAChnl(i);
            rec.AC[i].byCode = c ? c->byCode : 0;
            rec.AC[i].MSKA = 0x0FEF;
        }
        if (!qb3fdz::test::BindSettings(file, rec)) {
            std::fprintf(stderr, "gui bench: the settings record does not load\n");
            std::exit(1);
        }
    }
};

Settings& Largest() {
    static Settings s;
    return s;
}

void CloseSettingsWindow() {
    if (CDZFrame* frame = qb3fdz::shell::Module().frame) frame->close();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// A plain table of the same cells, in the application's font or in the one given.
QWidget* OpenPlainTable(const QFont* font = nullptr) {
    auto* window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* table = new QTableWidget(kRows, kColumns, window);
    if (font) table->setFont(*font);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < kColumns; ++c) table->setColumnWidth(c, 68);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) table->setItem(r, c, new QTableWidgetItem(QString::number(r * 0.125 + c, 'f', 3)));
    window->setCentralWidget(table);
    window->showMaximized();
    window->repaint();
    return window;
}

QWidget* OpenSettingsWindow() {
    CSingleDocTemplate* tmpl = SetQB3FDZFrm(&Largest().file, 0, nullptr, "");
    if (!tmpl) {
        std::fprintf(stderr, "gui bench: the settings window does not open\n");
        std::exit(1);
    }
    QWidget* frame = tmpl->Frame();
    delete tmpl;   // the window does not depend on its template
    return frame;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void ClosePlainTable(QWidget* w) {
    w->close();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The windows in every iteration, alternating, so that they see the same machine state. The
// plain table is measured twice: in the application's font (the target's measure) and in the
// tables' own font, which tells how much of the difference the font is.
void BM_FirstPaintAgainstPlainTable(benchmark::State& state) {
    Largest();
    QFont gridFont(qb3fdz::ui::ScreenSongFamily());
    gridFont.setPointSize(9);
    std::vector<double> window, plain, plainGridFont;
    for (auto _ : state) {
        QWidget* w = nullptr;
        const double p = FirstPaintMs([] { return OpenPlainTable(); }, w);
        ClosePlainTable(w);
        const double f = FirstPaintMs([&] { return OpenPlainTable(&gridFont); }, w);
        ClosePlainTable(w);
        const double s = FirstPaintMs(OpenSettingsWindow, w);
        CloseSettingsWindow();
        plain.push_back(p);
        plainGridFont.push_back(f);
        window.push_back(s);
        state.SetIterationTime(s / 1000.0);
    }
    const double mw = Median(window), mp = Median(plain), mf = Median(plainGridFont);
    state.counters["window_ms"] = mw;
    state.counters["plain_ms"] = mp;
    state.counters["ratio"] = mp > 0 ? mw / mp : 0;
    state.counters["plain_grid_font_ms"] = mf;
    state.counters["ratio_grid_font"] = mf > 0 ? mw / mf : 0;
}
BENCHMARK(BM_FirstPaintAgainstPlainTable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_TabSwitch(benchmark::State& state) {
    QWidget* w = OpenSettingsWindow();
    auto* frame = static_cast<CDZFrame*>(w);
    QCoreApplication::processEvents();
    const int analog = qb3fdz::shell::Module().pageIndex[qb3fdz::shell::PAGE_ANALOG];
    const int other = analog == 1 && frame->PageCount() > 2 ? 2 : 0;
    std::vector<double> times, toAnalogTimes, toOtherTimes;
    bool toAnalog = false;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        frame->SwitchToPage(toAnalog ? analog : other);
        const double ms = t.nsecsElapsed() / 1e6;
        if (frame->CurrentPage() != (toAnalog ? analog : other)) state.SkipWithError("the switch was refused");
        times.push_back(ms);
        (toAnalog ? toAnalogTimes : toOtherTimes).push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        toAnalog = !toAnalog;
    }
    // Half the switches go to the 96-channel page and cost far more than the others: the median
    // of all lies between the two kinds, so each kind's is given too.
    state.counters["median_ms"] = Median(times);
    state.counters["to_analog_median_ms"] = Median(toAnalogTimes);
    state.counters["to_other_median_ms"] = Median(toOtherTimes);
    CloseSettingsWindow();
}
BENCHMARK(BM_TabSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// Apply on the largest configuration: the time the window's thread is held from the command
// to its return, and to the window's close (the recording's result in). With the team history
// the version is recorded beside the window, so Apply holds the thread for its save and checks
// alone, as with the history beside the file; the manual time is the team history's Apply.
void BM_ApplyWaitsForItsSaveNotForTheServer(benchmark::State& state) {
    const char* server = std::getenv("QB3FDZ_BENCH_PG");
    if (!server || !*server) return state.SkipWithError("QB3FDZ_BENCH_PG is not set");
    const std::string folder = qb3fdz::bench::MakeBenchFolder(), path = folder + "/station.fdz";
    CQB3FDZFile& file = Largest().file;
    if (!file.WriteFile(path) || !file.SCFFile()->Save(folder + "/station.scff")) return state.SkipWithError("save");
    std::vector<double> team, teamClosed, embedded, saves;
    auto apply = [&](const char* history, std::vector<double>& held, std::vector<double>* closed) {
        ::setenv("QB3FDZ_HISTORY", history, 1);
        OpenSettingsWindow();
        QPointer<CDZFrame> frame = qb3fdz::shell::Module().frame;
        if (!frame) std::exit(1);
        QElapsedTimer t;
        t.start();
        frame->Action(qb3fdz::shell::ID_APPLY)->trigger();
        const double ms = t.nsecsElapsed() / 1e6;
        held.push_back(ms);
        while (frame && frame->isVisible()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (closed) closed->push_back(t.nsecsElapsed() / 1e6);
        CloseSettingsWindow();   // and deleted
        return ms;
    };
    for (auto _ : state) {
        state.SetIterationTime(apply(server, team, &teamClosed) / 1000);
        apply("sqlite", embedded, nullptr);
        QElapsedTimer t;
        t.start();
        if (!file.WriteFile(path)) state.SkipWithError("save");
        saves.push_back(t.nsecsElapsed() / 1e6);
    }
    ::unsetenv("QB3FDZ_HISTORY");
    state.counters["team_apply_ms"] = Median(team);
    state.counters["team_closed_ms"] = Median(teamClosed);
    state.counters["embedded_apply_ms"] = Median(embedded);
    state.counters["save_ms"] = Median(saves);
    state.counters["team_per_embedded"] = Median(embedded) > 0 ? Median(team) / Median(embedded) : 0;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_ApplyWaitsForItsSaveNotForTheServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Nothing may wait for a user: the close question is answered Yes.
    qb3fdz::ui::SetMessageBoxAnswerer([](const qb3fdz::ui::MessageBoxCall& call) {
        return (call.type & 0x0F) == qb3fdz::ui::MB_YESNO ? int(qb3fdz::ui::IDYES) : int(qb3fdz::ui::IDOK);
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    qb3fdz::ui::SetMessageBoxAnswerer(nullptr);
    return 0;
}
