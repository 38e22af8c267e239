// Message boxes and modal dialogs of the settings window.
#include "ui/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include "ui/QtText.h"

namespace qb3fdz::ui {
namespace {

MessageBoxAnswerer& Answerer() {
    static MessageBoxAnswerer answerer;
    return answerer;
}
DialogRunner& Runner() {
    static DialogRunner runner;
    return runner;
}

// The settings window owns every box; without one the box stands alone.
QPointer<QWidget>& OwnerWindow() {
    static QPointer<QWidget> owner;
    return owner;
}
QWidget* Owner() { return OwnerWindow().data(); }

// Keeps the settings window in front while a box or dialog of it is open and gives the
// activation back to whichever window had it before, on every path.
class ActiveWindowScope {
public:
    ActiveWindowScope() : m_previous(QApplication::activeWindow()) {
        if (QWidget* owner = Owner()) owner->activateWindow();
    }
    ~ActiveWindowScope() {
        if (m_previous && m_previous != QApplication::activeWindow()) m_previous->activateWindow();
    }
    ActiveWindowScope(const ActiveWindowScope&) = delete;
    ActiveWindowScope& operator=(const ActiveWindowScope&) = delete;
private:
    QPointer<QWidget> m_previous;
};

}  // namespace

int MessageBox(const std::string& text, const std::string& caption, UINT type, const std::string& detail) {
    MessageBoxCall call{text, caption, type, detail};
    if (Answerer()) return Answerer()(call);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return (type & MB_YESNO) ? IDNO : IDOK;

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    if ((type & 0xF0) == MB_ICONSTOP) icon = QMessageBox::Critical;
    else if ((type & 0xF0) == MB_ICONQUESTION) icon = QMessageBox::Question;
    else if ((type & 0xF0) == MB_ICONINFORMATION) icon = QMessageBox::Information;
    const bool yesNo = (type & 0x0F) == MB_YESNO;

    ActiveWindowScope scope;
    // An empty title would show the program's name on X (the platform's fallback): a blank
    // keeps the caption empty, as the box asks for.
    const QString title = caption.empty() ? QStringLiteral(" ") : ToQt(caption);
    QMessageBox box(icon, title, ToQt(text),
                    yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, Owner());
    if (!detail.empty()) box.setDetailedText(ToQt(detail));
    if (yesNo) {
        box.setDefaultButton((type & MB_DEFBUTTON2) ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);   // Escape answers No, never a third answer
    }
    const int answer = box.exec();
    if (yesNo) return answer == QMessageBox::Yes ? IDYES : IDNO;
    return IDOK;
}

void SetOwnerWindow(QWidget* window) { OwnerWindow() = window; }

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) { Answerer() = std::move(answerer); }

int ExecDialog(QDialog& dialog) {
    if (Runner()) return Runner()(dialog);
    ActiveWindowScope scope;
    return dialog.exec();
}

void SetDialogRunner(DialogRunner runner) { Runner() = std::move(runner); }

}  // namespace qb3fdz::ui
