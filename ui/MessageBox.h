// The module's message boxes: modal, owned by the settings window. Tests replace the box
// with a scripted answerer so that nothing blocks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <qb3fdz/platform.h>

class QDialog;
class QWidget;

namespace qb3fdz::ui {

enum : UINT {
    MB_OK = 0x0000, MB_YESNO = 0x0004,
    MB_ICONSTOP = 0x0010, MB_ICONQUESTION = 0x0020, MB_ICONINFORMATION = 0x0040,
    MB_DEFBUTTON2 = 0x0100,   // a question whose safe answer is No: Enter answers No
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct MessageBoxCall {
    std::string text;      // GBK
    std::string caption;   // GBK
    UINT type = 0;
    std::string detail;    // GBK: the box's detailed text, shown on request; empty: none
};

// The window that owns the boxes and dialogs (the settings window); null: they stand alone.
void SetOwnerWindow(QWidget* window);

// Shows a message box (GBK texts) owned by the settings window and returns the answer;
// a detail text is offered behind the box's details button.
int MessageBox(const std::string& text, const std::string& caption, UINT type,
               const std::string& detail = std::string());

// Tests: every box goes to the answerer instead (nullptr restores real boxes).
using MessageBoxAnswerer = std::function<int(const MessageBoxCall&)>;
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

// Runs a modal dialog of the settings window (the about box, the standard settings dialog)
// and returns its result (QDialog::Accepted or QDialog::Rejected).
int ExecDialog(QDialog& dialog);
// Tests: every modal dialog goes to the runner instead of exec() (nullptr restores exec()).
using DialogRunner = std::function<int(QDialog&)>;
void SetDialogRunner(DialogRunner runner);

}  // namespace qb3fdz::ui
