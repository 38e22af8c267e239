// Message boxes and modal dialogs of the settings window.
#include "shell/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include "shell/DZFrame.h"
#include "shell/ModuleState.h"
#include "shell/QtText.h"

namespace qb3fdz::shell {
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
QWidget* Owner() { return Module().frame; }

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
    QMessageBox box(icon, ToQt(caption), ToQt(text),
                    yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, Owner());
    if (!detail.empty()) box.setDetailedText(ToQt(detail));
    if (yesNo) {
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);   // Escape answers No, never a third answer
    }
    const int answer = box.exec();
    if (yesNo) return answer == QMessageBox::Yes ? IDYES : IDNO;
    return IDOK;
}

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) { Answerer() = std::move(answerer); }

int ExecDialog(QDialog& dialog) {
    if (Runner()) return Runner()(dialog);
    ActiveWindowScope scope;
    return dialog.exec();
}

void SetDialogRunner(DialogRunner runner) { Runner() = std::move(runner); }

}  // namespace qb3fdz::shell
