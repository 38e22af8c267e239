/*
 * Stands in for the user and the host in GUI tests: message boxes and modal dialogs are answered
 * by installed callbacks, and host messages are recorded. GuiEnvironment installs the default
 * callbacks; a scripted object replaces one for its lifetime. Its destructor puts back the
 * default, not the callback that was there before, so use one object of each kind at a time.
 */
#include "support/gui_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>

#include "ui/QtText.h"

namespace qb3fdz::test {
namespace {

ui::MessageBoxAnswerer DefaultAnswerer() {
    return [](const ui::MessageBoxCall& call) -> int {
        UnexpectedBoxes().push_back(GbkToUtf8(call.text));
        // The mask keeps the button set and drops icon flags, so a Yes/No box gets No whatever its
        // icon; other boxes get OK.
        return int((call.type & 0x0F) == ui::MB_YESNO ? ui::IDNO : ui::IDOK);
    };
}

ui::DialogRunner DefaultRunner() {
    return [](QDialog&) { return int(QDialog::Rejected); };
}

}  // namespace

std::vector<std::string>& UnexpectedBoxes() {
    static std::vector<std::string> boxes;
    return boxes;
}

void GuiEnvironment::SetUp() {
    ui::SetMessageBoxAnswerer(DefaultAnswerer());
    ui::SetDialogRunner(DefaultRunner());
}

void GuiEnvironment::TearDown() {
    CloseAnyWindow();
    ui::SetMessageBoxAnswerer(nullptr);
    ui::SetDialogRunner(nullptr);
}

ScriptedMessageBoxes::ScriptedMessageBoxes() {
    // The callback holds this, so the object must stay in place until its destructor replaces the
    // callback.
    ui::SetMessageBoxAnswerer([this](const ui::MessageBoxCall& call) -> int {
        m_calls.push_back(call);
        // Answers are used up in order: after Answer({IDYES, IDNO}) a third box falls through to
        // the default below.
        if (!m_answers.empty()) {
            const int answer = m_answers.front();
            m_answers.erase(m_answers.begin());
            return answer;
        }
        return int((call.type & 0x0F) == ui::MB_YESNO ? ui::IDNO : ui::IDOK);
    });
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() { ui::SetMessageBoxAnswerer(DefaultAnswerer()); }

void ScriptedMessageBoxes::Answer(int answer) { m_answers.push_back(answer); }
void ScriptedMessageBoxes::Answer(std::initializer_list<int> answers) {
    m_answers.insert(m_answers.end(), answers.begin(), answers.end());
}

std::string ScriptedMessageBoxes::Text(int i) const {
    return i >= 0 && i < Count() ? GbkToUtf8(m_calls[i].text) : std::string();
}
std::string ScriptedMessageBoxes::Detail(int i) const {
    return i >= 0 && i < Count() ? GbkToUtf8(m_calls[i].detail) : std::string();
}
std::string ScriptedMessageBoxes::LastText() const { return m_calls.empty() ? std::string() : Text(Count() - 1); }

bool ScriptedMessageBoxes::Saw(const std::string& utf8Part) const {
    for (const auto& call : m_calls)
        if (GbkToUtf8(call.text).find(utf8Part) != std::string::npos) return true;
    return false;
}

ScriptedDialogs::ScriptedDialogs(std::function<int(QDialog&)> runner) { ui::SetDialogRunner(std::move(runner)); }
ScriptedDialogs::~ScriptedDialogs() { ui::SetDialogRunner(DefaultRunner()); }

void ProcessEvents() {
    // Handling an event can post others, so the queues are drained repeatedly, with a fixed bound.
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, 0);
        // Named explicitly because processEvents() alone may leave deleteLater() objects pending
        // when no event loop runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

HostRecorder::HostRecorder() { m_hwnd = RegisterHostWindow(&HostRecorder::Receive, this); }
HostRecorder::~HostRecorder() { UnregisterHostWindow(m_hwnd); }

void HostRecorder::Receive(void* context, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<HostRecorder*>(context);
    Note note;
    note.message = message;
    note.wParam = wParam;
    note.lParam = lParam;
    // A nonzero lParam is taken as a global memory handle that the receiver must free, so its
    // bytes are copied first.
    if (lParam) {
        auto block = reinterpret_cast<HGLOBAL>(lParam);
        note.hadBlock = true;
        note.blockSize = GlobalSize(block);
        if (const auto* p = static_cast<const BYTE*>(GlobalLock(block))) {
            note.bytes.assign(p, p + note.blockSize);
            GlobalUnlock(block);
        }
        // GlobalFree returns null on success.
        note.freed = GlobalFree(block) == nullptr;
    }
    self->m_notes.push_back(std::move(note));
}

}  // namespace qb3fdz::test
