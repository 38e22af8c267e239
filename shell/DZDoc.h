// CDZDoc: the document of the settings window. It holds the working copy of the settings
// file the window was opened on and runs the commands that act on the record as a whole.
#pragma once

#include <QObject>
#include <QUndoStack>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/platform.h>

#include "pages/PageHost.h"

class CDZForm;
class CDZFrame;
namespace qb3fdz::history {
struct Prior;
struct Recorded;
}
namespace qb3fdz::platform {
class FileEdit;
}
namespace qb3fdz::shell {
struct WindowState;
}

class CDZDoc : public QObject, public qb3fdz::pages::PageHost {
    Q_OBJECT
public:
    CDZDoc();
    ~CDZDoc() override;

    // Binds the window to the host's settings object: makes the working copy, the title,
    // fills every page and brings the analog page to the front. 1 on success.
    BOOL Initialise(CQB3FDZFile* hostFile, int viewOnly, HWND hostWindow, const std::string& hostText);

    CQB3FDZFile* WorkingFile() override { return &m_working; }
    CQB3FDZFile* HostFile() const { return m_pHostFile; }
    BOOL IsViewOnly() const override { return m_viewOnly; }
    BOOL IsApplied() const { return m_applied; }
    // Apply has written the file and its version is being recorded on the team history's
    // server: the window waits for the result (responsive, taking no command) and then closes.
    bool Recording() const { return m_recorder.joinable(); }
    HWND HostWindow() const { return m_hostWindow; }
    HGLOBAL HostTextBlock() const { return m_hostText; }

    // Views (pages) of the document, in tab order; the frame adds them.
    void AddView(CDZForm* page);
    const std::vector<CDZForm*>& Views() const override { return m_views; }
    void UpdateAllViews();    // each page builds its table and fills its values
    void FillAllViews();      // each page fills its values from the working record
    void HideAllViews() override;
    void SetFrame(CDZFrame* frame) { m_frame = frame; }
    CDZFrame* Frame() const { return m_frame; }

    // Commands (all disabled in a view-only window).
    void OnApply();             // 62777, 6231
    void OnDefaultAll();        // 6232
    void OnEmptyAll();          // 6233
    void OnEnableAll();         // 6234
    void OnStandardSettings();  // 62788
    void OnPageDefaults();      // 62773
    void OnSetAll();            // 62775
    void OnClearAll();          // 62776
    void OnHistory();           // 62790: the versions of the file and loading one

    // Puts a version's record (stored form, as its file held it) into the working copy and
    // every page as one undoable step named stepName (ApplyRecordAsUndoStep); cells that now
    // differ from what the window showed when it opened carry the modified mark. Nothing is
    // written. False when the bytes are not a settings record that loads.
    BOOL LoadVersion(const std::vector<BYTE>& stored, const std::string& stepName);
    // The settings order whose record was loaded for execution: Apply marks it executed.
    void SetOrderToExecute(const std::string& number) { m_orderToExecute = number; }
    const std::string& OrderToExecute() const { return m_orderToExecute; }

    // ------------------------------------------------------------------------- undo
    // Applies a whole settings record to the window as ONE undoable step named stepName (GBK,
    // shown as "撤销(&U) <stepName>"): the working record becomes a copy of record (in the
    // in-memory form that WorkingFile()->FDZFile() holds), every page shows it, and each value
    // cell whose text now differs from the text the file first showed is marked modified.
    // Unsaved entries of the page in front are replaced, as by "全部设为默认定值"; undoing the
    // step brings them back. Returns FALSE, changing nothing, in a view-only window or before
    // the window is initialised.
    BOOL ApplyRecordAsUndoStep(const QB3_FDZ& record, const std::string& stepName);
    QUndoStack* UndoStack() { return &m_undo; }
    // Undoes or redoes one step; a step of another page brings that page to the front first,
    // saving the page being left (when that save fails, nothing is undone).
    void Undo();
    void Redo();
    // A user changed a table of the page in front (an edit ended, a click): one step when
    // something changed.
    void NoteUserChange();
    // The record changed without a step of its own (a page was saved): later steps start here.
    void RebaseUndo();

private:
    // Whether Apply may write the file: yes when it is still as it was when the window
    // opened, else when the user says so.
    bool MayOverwrite(const std::string& fileName);
    // Starts the recording of the file just written on a thread of its own where the chosen
    // history is a server's, taking over edit's lock until it ends; false (edit kept) for the
    // history beside the file, which records at once.
    bool RecordBeside(const std::string& fileName, const qb3fdz::history::Prior& before,
                      std::unique_ptr<qb3fdz::platform::FileEdit>& edit);
    void OnRecorded(const qb3fdz::history::Recorded& recorded);

    // Runs a command as one named step (GBK name), pushed when it changed the window. With
    // saveFirst the page in front is saved before (a failed save stops the command); the step
    // then starts from the saved page.
    void RunAsStep(const std::string& name, bool saveFirst, const std::function<void()>& command);
    bool BringToFront(int page);
    void StartUndo();

    QUndoStack m_undo;
    std::shared_ptr<const qb3fdz::shell::WindowState> m_undoBase;   // the window after the last step
    BOOL m_applied = 0;
    // The settings file on disk as the window found it when it opened.
    bool m_haveIdentity = false;
    qb3fdz::platform::FileIdentity m_identity;
    BOOL m_viewOnly = 0;
    HWND m_hostWindow = nullptr;
    CQB3FDZFile* m_pHostFile = nullptr;
    CQB3FDZFile m_working;
    HGLOBAL m_hostText = nullptr;
    std::string m_hostTextGbk;   // as the window's history records it
    std::string m_orderToExecute;
    std::vector<CDZForm*> m_views;
    CDZFrame* m_frame = nullptr;
    std::thread m_recorder;   // the recording beside the window (Recording())
};
