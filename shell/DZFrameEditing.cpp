// The settings window as a desktop editor: keys between the tabs, and the restored geometry
// and help bar that the window remembers between sessions.
#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTabBar>

#include "shell/DZFrame.h"
#include "shell/HelpBar.h"

namespace {

QSettings WindowSettings() { return QSettings(QStringLiteral("QB3FDZ"), QStringLiteral("qb3fdz")); }
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kStateKey = QStringLiteral("window/state");

}  // namespace

void CDZFrame::CreateTabKeys() {
    struct Key {
        const char* name;
        QList<QKeySequence> keys;
        int step;
    };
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
        const QSize size(std::max(640, area.width() * 3 / 4), std::max(480, area.height() * 3 / 4));
        setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size) & area);
    }
    const QSettings settings = WindowSettings();
    if (settings.contains(kGeometryKey)) restoreGeometry(settings.value(kGeometryKey).toByteArray());
    if (settings.contains(kStateKey) && restoreState(settings.value(kStateKey).toByteArray())) {
        m_helpBarSized = true;   // the help bar opens as the user left it
        if (QAction* help = Action(qb3fdz::shell::ID_INSTANT_HELP)) help->setChecked(!m_helpBar->isHidden());
    }
}

void CDZFrame::SaveWindowState() {
    QSettings settings = WindowSettings();
    settings.setValue(kGeometryKey, saveGeometry());
    settings.setValue(kStateKey, saveState());
}
