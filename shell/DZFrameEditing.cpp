// The settings window as a desktop editor: undo and redo, keys between the tabs, and the
// restored geometry and help bar that the window remembers between sessions.
#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>

#include "resources/Images.h"
#include "shell/DZDoc.h"
#include "shell/DZFrame.h"
#include "shell/Comparison.h"
#include "shell/HelpBar.h"
#include "shell/LintMarks.h"
#include "shell/MarksDock.h"

namespace {

// The object is built directly in the caller's variable: a QSettings can be neither copied nor
// moved, so the return has to stay a plain temporary.
QSettings WindowSettings() { return QSettings(QStringLiteral("QB3FDZ"), QStringLiteral("qb3fdz")); }
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kStateKey = QStringLiteral("window/state");

}  // namespace

void CDZFrame::CreateUndoActions() {
    using namespace qb3fdz::shell;
    QAction* undo = AddAction(ID_UNDO, "撤销(&U)", [](CDZFrame& f) { f.m_doc->Undo(); });
    undo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    QAction* redo = AddAction(ID_REDO, "重做(&R)", [](CDZFrame& f) { f.m_doc->Redo(); });
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    for (QAction* action : {undo, redo}) {
        action->setShortcutContext(Qt::WindowShortcut);
        // The icon is looked up by the number in the action's data, so that number has to be the
        // toolbar id.
        action->setIcon(qb3fdz::resources::ToolbarIcon(action->data().toInt()));
    }
    // Without a document or a stack nothing is connected, and the update below leaves both actions
    // disabled. The stack's signals come only on a change, so the first update must be an explicit
    // call.
    if (QUndoStack* stack = m_doc ? m_doc->UndoStack() : nullptr) {
        connect(stack, &QUndoStack::indexChanged, this, &CDZFrame::UpdateUndoActions);
        connect(stack, &QUndoStack::cleanChanged, this, &CDZFrame::UpdateUndoActions);
    }
    UpdateUndoActions();
}

void CDZFrame::UpdateUndoActions() {
    using namespace qb3fdz::shell;
    QUndoStack* stack = m_doc ? m_doc->UndoStack() : nullptr;
    const bool modifiable = m_doc && !m_doc->IsViewOnly();
    const struct {
        int id;
        const char* menu;
        const char* tip;
        bool can;
        QString step;
    } items[] = {
        {ID_UNDO, "撤销(&U)", "撤销", stack && stack->canUndo(), stack ? stack->undoText() : QString()},
        {ID_REDO, "重做(&R)", "重做", stack && stack->canRedo(), stack ? stack->redoText() : QString()},
    };
    for (const auto& item : items) {
        QAction* action = Action(item.id);
        if (!action) continue;
        // The step name is appended only while the step can be taken: an undo step named "X" gives
        // the menu text "撤销(&U) X", and with nothing to undo the plain "撤销(&U)" comes back.
        const QString step = item.can ? item.step : QString();
        const QString suffix = step.isEmpty() ? QString() : QLatin1Char(' ') + step;
        action->setText(QString::fromUtf8(item.menu) + suffix);
        action->setToolTip(QString::fromUtf8(item.tip) + suffix);
        action->setStatusTip(QString::fromUtf8(item.tip) + suffix);
        // A view-only document keeps both actions disabled even when its stack holds steps.
        action->setEnabled(modifiable && item.can);
    }
}

void CDZFrame::CreateWalkActions() {
    using namespace qb3fdz::shell;
    struct Walk {
        const char* name;
        const char* text;
        const char* tip;
        QKeySequence key;
        bool compare;
        int step;
    };
    const Walk walks[] = {
        {"nextDifference", "下一处差异", "转到与比较文件不同的下一处定值", QKeySequence(Qt::ALT | Qt::Key_Down), true, +1},
        {"previousDifference", "上一处差异", "转到与比较文件不同的上一处定值", QKeySequence(Qt::ALT | Qt::Key_Up), true, -1},
        {"nextWarning", "下一处警告", "转到定值检查的下一处警告", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Down), false, +1},
        {"previousWarning", "上一处警告", "转到定值检查的上一处警告", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Up), false, -1},
    };
    for (const Walk& walk : walks) {
        auto* action = new QAction(QString::fromUtf8(walk.text), this);
        action->setObjectName(QString::fromLatin1(walk.name));
        action->setStatusTip(QString::fromUtf8(walk.tip));
        action->setShortcut(walk.key);
        action->setShortcutContext(Qt::WindowShortcut);
        // Copied out of the row because the table is local to this function, while the handler
        // runs after it has returned.
        const bool compare = walk.compare;
        const int step = walk.step;
        connect(action, &QAction::triggered, this, [this, compare, step] {
            // An edit still open on the page in front is ended before the session moves to another
            // place.
            EndEdits(ActivePage());
            MarkSession* session = compare ? static_cast<MarkSession*>(CompareSession::Of(this))
                                           : static_cast<MarkSession*>(LintSession::Of(this));
            if (session) session->Walk(step);
            else statusBar()->showMessage(QString::fromUtf8(compare ? "没有差异" : "没有警告"));
        });
        // A shortcut works only for an action that a widget holds; being a child of the frame is
        // not enough.
        addAction(action);
        m_walkActions.push_back(action);
    }
}

void CDZFrame::CreateMarksDock() {
    m_marksDock = new CMarksDock(this);
    addDockWidget(Qt::BottomDockWidgetArea, m_marksDock);
    m_marksDock->hide();
    QAction* view = m_marksDock->toggleViewAction();
    view->setText(QString::fromUtf8("差异和警告列表"));
    view->setObjectName(QStringLiteral("marksList"));
    view->setStatusTip(QString::fromUtf8("列出与比较文件不同的定值和定值检查的警告"));
    connect(m_marksDock, &CMarksDock::placeActivated, this,
            [this](qb3fdz::shell::MarkSession* session, const qb3fdz::shell::MarkedPlace& place) {
                EndEdits(ActivePage());
                session->GoTo(place);
            });
}

void CDZFrame::WatchMarkSession(qb3fdz::shell::MarkSession* session) {
    if (m_marksDock) m_marksDock->Watch(session);
}

void CDZFrame::CreateTabKeys() {
    struct Key {
        const char* name;
        QList<QKeySequence> keys;
        int step;
    };
    // Qt reports Shift+Tab as Key_Backtab, with or without the Shift modifier, so the way back
    // needs both forms.
    const Key keys[] = {
        {"nextPage", {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, +1},
        {"previousPage",
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_Backtab),
          QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
         -1},
    };
    for (const Key& key : keys) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(key.name));
        action->setShortcuts(key.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        const int step = key.step;
        connect(action, &QAction::triggered, this, [this, step] { SwitchPageBy(step); });
        addAction(action);
    }
}

void CDZFrame::SwitchPageBy(int step) {
    const int count = PageCount();
    if (count < 2) return;
    // The same switch as a click on the tab: the page being left is saved first.
    SwitchToPage(((CurrentPage() + step) % count + count) % count);
}

void CDZFrame::RestoreWindowState() {
    // Restored (not maximised), the window takes a sensible part of its screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Three quarters of the free area, but at least 640 x 480: an area of 1920 x 1040 gives
        // 1440 x 780. On a screen below the minimum, the intersection cuts the window back to the
        // free area.
        const QSize size(std::max(640, area.width() * 3 / 4), std::max(480, area.height() * 3 / 4));
        setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size) & area);
    }
    const QSettings settings = WindowSettings();
    if (settings.contains(kGeometryKey)) restoreGeometry(settings.value(kGeometryKey).toByteArray());
    // restoreState finds docks and toolbars by object name, so they must exist by now. It returns
    // false for data it cannot use, and the help bar's flag and menu check then stay as they were.
    if (settings.contains(kStateKey) && restoreState(settings.value(kStateKey).toByteArray())) {
        m_helpBarSized = true;   // the help bar opens as the user left it
        // isHidden reads the bar's own setting, so it holds even while the frame is not on screen,
        // where isVisible would say false.
        if (QAction* help = Action(qb3fdz::shell::ID_INSTANT_HELP)) help->setChecked(!m_helpBar->isHidden());
    }
}

void CDZFrame::SaveWindowState() {
    // The values are written out at the latest when this local object is destroyed.
    QSettings settings = WindowSettings();
    settings.setValue(kGeometryKey, saveGeometry());
    settings.setValue(kStateKey, saveState());
}
