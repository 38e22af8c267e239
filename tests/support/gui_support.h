// GUI test support: scripted message boxes and dialogs, event processing, a recording host
// window, and helpers that open a settings window on a settings object.
//
//   qb3fdz::test::ScriptedMessageBoxes boxes;     // answers from a script, records every box
//   boxes.Answer(IDYES);                          // the next question is answered Yes
//   auto w = qb3fdz::test::OpenWindow(file);      // SetQB3FDZFrm on file, modifiable
//   w.frame->SwitchToPage(1);
//   EXPECT_TRUE(boxes.Saw("第 2 行的第 1 项数据错误。"));   // UTF-8 text, matched as a substring
//
// Outside a ScriptedMessageBoxes, every box is answered No (questions) or OK and recorded as
// unexpected (UnexpectedBoxes()); every modal dialog is rejected unless a runner is set.
#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include <qb3fdz/qb3fdz.h>

#include "shell/DocTemplate.h"
#include "ui/MessageBox.h"

class CDZFrame;
class QDialog;

namespace qb3fdz::test {

// Installed by the GUI main(): default answerer and dialog runner.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

// Boxes shown while no ScriptedMessageBoxes was installed (UTF-8 texts).
std::vector<std::string>& UnexpectedBoxes();

class ScriptedMessageBoxes {
public:
    ScriptedMessageBoxes();    // installs itself as the answerer
    ~ScriptedMessageBoxes();   // restores the default answerer
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    // Queues answers; when the queue is empty a question gets IDNO and any other box IDOK.
    void Answer(int answer);
    void Answer(std::initializer_list<int> answers);

    const std::vector<ui::MessageBoxCall>& Calls() const { return m_calls; }
    int Count() const { return int(m_calls.size()); }
    std::string Text(int i) const;                  // UTF-8 text of box i
    std::string Detail(int i) const;                // UTF-8 detailed text of box i
    std::string LastText() const;                   // UTF-8, empty when none
    bool Saw(const std::string& utf8Part) const;    // some box's text contains the part
    void Clear() { m_calls.clear(); }

private:
    std::vector<ui::MessageBoxCall> m_calls;
    std::vector<int> m_answers;
};

// Replaces the modal dialog runner for its lifetime (default: reject every dialog).
class ScriptedDialogs {
public:
    explicit ScriptedDialogs(std::function<int(QDialog&)> runner);
    ~ScriptedDialogs();
};

// Processes posted events, deferred deletes included, until nothing is left.
void ProcessEvents();

// A host window that records the close notifications it receives. The text block of each
// notification is read and freed at once, as a host does.
class HostRecorder {
public:
    struct Note {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        bool hadBlock = false;
        std::size_t blockSize = 0;      // GlobalSize of the block
        std::vector<BYTE> bytes;        // its bytes
        bool freed = false;             // GlobalFree succeeded
    };
    HostRecorder();
    ~HostRecorder();
    HWND Handle() const { return m_hwnd; }
    const std::vector<Note>& Notes() const { return m_notes; }
private:
    static void Receive(void* context, UINT message, WPARAM wParam, LPARAM lParam);
    HWND m_hwnd = nullptr;
    std::vector<Note> m_notes;
};

// ------------------------------------------------------------------ settings objects
// A stored-form record that passes the load check for the configuration: DSP counts from the
// head, default control parameters, MSKA = offered on every channel in use (0 = no analog
// criteria), blank transformer slots, everything switched off.
QB3_FDZ MakeRecord(const CSCFFile& cfg, WORD offered = 0x0F0F);
// Copies the configuration and binds the record (stored form) into file; false on failure.
bool BindSettings(CQB3FDZFile& file, const CSCFFile& cfg, const QB3_FDZ& stored);
// Reads the sample station built with the tree (station.scff, station.fdz).
bool LoadSample(CQB3FDZFile& file);
std::string SamplePath(const std::string& extension);   // ".fdz" or ".scff"

// --------------------------------------------------------------------- the window
struct OpenedWindow {
    std::unique_ptr<CSingleDocTemplate> tmpl;
    CDZFrame* frame = nullptr;   // null when the window could not be opened
};
// Opens the settings window on file with SetQB3FDZFrm.
OpenedWindow OpenWindow(CQB3FDZFile& file, bool viewOnly = false, HWND host = nullptr,
                        const char* hostText = "");
// Closes whatever settings window is open, answering Yes to the close question, and lets it
// be destroyed.
void CloseAnyWindow();

}  // namespace qb3fdz::test
