// The settings document: the working copy and the commands over the whole record.
#include "shell/DZDoc.h"

#include <QDialog>
#include <QMetaObject>
#include <cstring>

#include <qb3fdz/history.h>

#include "filemodel/fdzcheck.h"
#include "filemodel/window_rules.h"
#include "history/changes.h"
#include "history/stores.h"
#include "grid/GridModel.h"
#include "pages/DZForm.h"
#include "shell/Comparison.h"
#include "shell/LintMarks.h"
#include "shell/DZFrame.h"
#include "shell/OrdersWindow.h"
#include "shell/HistoryDlg.h"
#include "shell/ModuleState.h"
#include "stddlg/StdDZDlg.h"
#include "shell/UndoSteps.h"
#include "ui/MessageBox.h"
#include "ui/QtText.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace qb3fdz::ui;

CDZDoc::CDZDoc() = default;

// The host text block is the host's once the close notification carries it; the frame frees
// it when it never gets there.
CDZDoc::~CDZDoc() {
    // A recording under way ends within its bounded waits; the file's lock goes with it.
    if (m_recorder.joinable()) m_recorder.join();
}

BOOL CDZDoc::Initialise(CQB3FDZFile* hostFile, int viewOnly, HWND hostWindow, const std::string& hostText) {
    if (!hostFile || !hostFile->FDZFile()) return FALSE;
    m_pHostFile = hostFile;
    m_viewOnly = viewOnly;
    m_hostWindow = hostWindow;
    m_hostTextGbk = hostText;

    if (!hostText.empty() && !m_hostText) {
        m_hostText = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, hostText.size() + 1);
        if (void* p = GlobalLock(m_hostText)) {
            std::memcpy(p, hostText.data(), hostText.size());
            GlobalUnlock(m_hostText);
        } else if (m_hostText) {
            GlobalFree(m_hostText);
            m_hostText = nullptr;
        }
    }

    if (!m_working.Copy(hostFile)) return FALSE;

    // What the file on disk is now: Apply tells the user when another program has changed it.
    const std::string fileName = hostFile->GetFileName();
    const platform::WholeFile onDisk =
        fileName.empty() ? platform::WholeFile{} : platform::ReadWholeFile(fileName, 1u << 20);
    m_haveIdentity = !fileName.empty() && onDisk.error == 0;
    m_identity = onDisk.identity;

    if (m_frame) {
        const QB2FSCF_HEAD* head = m_working.SCFFile()->GetHead();
        const std::string station = head ? FieldText(head->szStation) : std::string();
        const std::string recorder = head ? FieldText(head->szRecorder) : std::string();
        const std::string& format = viewOnly ? GBK("查看定值【%s%s】") : GBK("修改定值【%s%s】");
        m_frame->setWindowTitle(ToQt(Format(format.c_str(), station.c_str(), recorder.c_str())));
        m_frame->UpdateCommandStates();
    }

    UpdateAllViews();

    if (m_frame && Module().pageIndex[PAGE_ANALOG] != -1) m_frame->SwitchToPage(Module().pageIndex[PAGE_ANALOG]);
    StartUndo();
    return TRUE;
}

// ------------------------------------------------------------------------------- undo

void CDZDoc::StartUndo() {
    m_undo.clear();
    m_undoBase.reset();
    if (m_viewOnly || !m_frame) return;   // a view-only window has no undo
    m_undo.setUndoLimit(200);
    // Connected after the pages' own handlers (a transformer change, the header toggle), so
    // that a step holds what they did.
    for (CDZForm* page : m_views) {
        CGridCtrl* grid = page->Grid();
        if (!grid) continue;
        connect(grid, &CGridCtrl::editEnded, this, &CDZDoc::NoteUserChange, Qt::UniqueConnection);
        connect(grid, &CGridCtrl::columnClicked, this, &CDZDoc::NoteUserChange, Qt::UniqueConnection);
        // A toggle by the keyboard (Space) clicks nothing: the model reports it.
        connect(grid->Model(), &qb3fdz::grid::GridModel::cellToggled, this, &CDZDoc::NoteUserChange,
                Qt::UniqueConnection);
    }
    m_undoBase = CaptureWindow(*this);
}

void CDZDoc::RebaseUndo() {
    if (m_undoBase) m_undoBase = CaptureWindow(*this);
}

void CDZDoc::NoteUserChange() {
    if (!m_undoBase) return;
    WindowStatePtr after = CaptureWindow(*this);
    const std::string name = NameOfChange(*this, *m_undoBase, *after);
    if (!name.empty()) {
        if (const std::optional<ChangedCell> cell = OnlyChangedCell(*m_undoBase, *after))
            m_undo.push(new CellStep(*this, name, m_undoBase, after, *cell));
        else
            m_undo.push(new WindowStep(*this, name, m_undoBase, after));
    }
    m_undoBase = std::move(after);
}

void CDZDoc::RunAsStep(const std::string& name, bool saveFirst, const std::function<void()>& command) {
    if (saveFirst) {
        CDZForm* page = m_frame ? m_frame->ActivePage() : nullptr;
        if (!page || !page->Save()) return;
        RebaseUndo();   // the save alone is no step
    }
    const WindowStatePtr before = m_undoBase;
    command();
    if (!before) return;
    WindowStatePtr after = CaptureWindow(*this);
    if (!after->SameAs(*before)) m_undo.push(new WindowStep(*this, name, before, after));
    m_undoBase = std::move(after);
}

bool CDZDoc::BringToFront(int page) {
    if (!m_frame) return false;
    if (m_frame->CurrentPage() != page) m_frame->SwitchToPage(page);
    return m_frame->CurrentPage() == page;
}

void CDZDoc::Undo() {
    if (!m_undoBase || !m_undo.canUndo()) return;
    const auto* step = static_cast<const WindowStep*>(m_undo.command(m_undo.index() - 1));
    if (!step || !BringToFront(step->Page())) return;
    m_undo.undo();
    m_undoBase = step->Before();
}

void CDZDoc::Redo() {
    if (!m_undoBase || !m_undo.canRedo()) return;
    const auto* step = static_cast<const WindowStep*>(m_undo.command(m_undo.index()));
    if (!step || !BringToFront(step->Page())) return;
    m_undo.redo();
    m_undoBase = step->After();
}

BOOL CDZDoc::ApplyRecordAsUndoStep(const QB3_FDZ& record, const std::string& stepName) {
    if (m_viewOnly || !m_frame || !m_undoBase || !m_working.FDZFile()) return FALSE;
    RunAsStep(stepName, false, [&] {
        std::memcpy(m_working.FDZFile(), &record, sizeof record);
        FillAllViews();
    });
    return TRUE;
}

void CDZDoc::AddView(CDZForm* page) {
    if (page) m_views.push_back(page);
}

void CDZDoc::UpdateAllViews() {
    for (CDZForm* page : m_views) page->OnUpdate();
}

void CDZDoc::FillAllViews() {
    // The hidden pages too: printing all saves every page, and a page still showing the
    // record as it was before the command would write that back over the command's result.
    for (CDZForm* page : m_views) page->FillValues();
}

void CDZDoc::HideAllViews() {
    for (CDZForm* page : m_views) page->hide();
}

namespace {

// The history's outcome after Apply wrote the file: the file stands either way.
void ReportRecorded(const history::Recorded& r) {
    // The reason in Chinese; SQLite's own words, with the databases' paths, behind the details.
    if (!r.ok) {
        MessageBox(Format(GBK("定值已写入定值文件，但未能记入定值修改记录：%s").c_str(),
                          history::ChineseReasonOf(r).c_str()),
                   std::string(), MB_OK | MB_ICONSTOP, Utf8ToGbk(r.error));
    } else if (r.place.fallback) {
        MessageBox(Format(GBK("定值修改记录保存在 %s，因为定值文件所在的文件夹不允许：%s").c_str(),
                          Utf8ToGbk(r.place.database).c_str(), history::ChineseReason(r.place.why).c_str()),
                   std::string(), MB_OK | MB_ICONINFORMATION, Utf8ToGbk(r.place.reason));
    }
}

bool Ask(const std::string& question, const std::string& detail = std::string(), UINT extra = 0) {
    return MessageBox(question, std::string(), MB_YESNO | MB_ICONQUESTION | extra, detail) == IDYES;
}

}  // namespace

void CDZDoc::OnApply() {
    if (m_viewOnly || !m_frame || !m_pHostFile || Recording()) return;
    CDZForm* page = m_frame->ActivePage();
    if (!page || !page->Save()) return;
    if (!MayOverwrite(m_pHostFile->GetFileName())) return;
    const std::string problem =
        m_working.FDZFile() ? qb3fdz::RecordProblem(*m_working.FDZFile()) : GBK("定值记录不完整");
    if (!problem.empty()) {
        MessageBox(Format(GBK("当前定值不能写入定值文件：%s。").c_str(), problem.c_str()), std::string(),
                   MB_OK | MB_ICONSTOP);
        return;
    }
    // The details: what will change on disk, then the warnings of the settings check.
    std::string details = ApplySummary(m_working, m_pHostFile->GetFileName());
    if (const std::string warnings = ApplyWarnings(m_working); !warnings.empty()) details += "\n\n" + warnings;
    if (!Ask(GBK("您确认使当前设置的定值生效吗？"), details)) return;

    // What the host held before, so that a failed write leaves it as it was on disk.
    CQB3FDZFile previous;
    const bool havePrevious = m_pHostFile->FDZFile() && previous.Copy(m_pHostFile);

    if (!m_pHostFile->Copy(&m_working)) {
        if (havePrevious) m_pHostFile->Copy(&previous);
        MessageBox(GBK("保存定值时内存出错！"), std::string(), MB_OK | MB_ICONSTOP);
        return;
    }
    const std::string fileName = m_pHostFile->GetFileName();
    {
        // The file's lock from here to the recording: no save of this module comes between the
        // look at the file, the write and its version. What the user agreed to overwrite (the
        // file as the window read it, or as it was when the user said Yes to overwriting it) is
        // all that is overwritten.
        auto edit = std::make_unique<platform::FileEdit>(fileName, 1u << 20);
        const platform::WholeFile& onDisk = edit->Read();
        if (m_haveIdentity && onDisk.error == 0 && onDisk.identity != m_identity) {
            if (havePrevious) m_pHostFile->Copy(&previous);
            MessageBox(Format(GBK("无法写入定值文件 %s！").c_str(), Utf8ToGbk(fileName).c_str()) + "\n" +
                           platform::ChineseErrorText(platform::kChangedSinceRead),
                       std::string(), MB_OK | MB_ICONSTOP);
            return;
        }
        const history::Prior before = history::Prior::From(onDisk);
        if (!m_pHostFile->WriteFile(fileName)) {
            const platform::ReplaceOutcome failed = platform::LastReplace();
            if (failed.replaced) {
                // The file holds the new settings, but they may not survive a power failure.
                ReportRecorded(history::RecordChosen(fileName, before, *m_pHostFile, "window", GbkToUtf8(m_hostTextGbk)));
                MessageBox(Format(GBK("定值已写入定值文件 %s，但未能确保其已存入磁盘，断电后可能丢失！").c_str(),
                                  Utf8ToGbk(fileName).c_str()) +
                               "\n" + platform::ChineseErrorText(failed.error),
                           std::string(), MB_OK | MB_ICONSTOP);
            } else {
                if (havePrevious) m_pHostFile->Copy(&previous);
                // The file name is the file system's (UTF-8).
                MessageBox(Format(GBK("无法写入定值文件 %s！").c_str(), Utf8ToGbk(fileName).c_str()) + "\n" +
                               platform::ChineseErrorText(failed.error),
                           std::string(), MB_OK | MB_ICONSTOP);
                return;
            }
        } else if (m_orderToExecute.empty() && RecordBeside(fileName, before, edit)) {
            return;   // the window closes once the version is recorded
        } else if (!m_orderToExecute.empty()) {
            // Marked while the lock is held, so that the order names the bytes this save wrote.
            ReportRecorded(RecordOrderExecution(*m_pHostFile, fileName, before, m_orderToExecute,
                                                GbkToUtf8(m_hostTextGbk)));
        } else {
            ReportRecorded(history::RecordChosen(fileName, before, *m_pHostFile, "window", GbkToUtf8(m_hostTextGbk)));
        }
    }
    if (platform::LastReplace().error) {
        // Written, not yet durable: the window stays, and the file it now holds is its own.
        const platform::WholeFile now = platform::ReadWholeFile(fileName, 1u << 20);
        m_haveIdentity = now.error == 0;
        m_identity = now.identity;
        return;
    }
    m_applied = 1;
    QMetaObject::invokeMethod(m_frame, &QWidget::close, Qt::QueuedConnection);
}

bool CDZDoc::RecordBeside(const std::string& fileName, const history::Prior& before,
                          std::unique_ptr<platform::FileEdit>& edit) {
    std::string error;
    std::unique_ptr<history::Store> store = history::ChosenStore(error);
    if (!store || !store->Server()) return false;
    std::vector<BYTE> stored = history::StoredForm(*m_pHostFile);
    if (stored.empty()) return false;
    // The file's lock goes with the recording, so that the newest version is what the file
    // holds; the window takes no command meanwhile, and its close waits for the result.
    m_frame->setEnabled(false);
    m_frame->setCursor(Qt::BusyCursor);
    m_recorder = std::thread([this, store = std::move(store), edit = std::move(edit), fileName, before,
                              stored = std::move(stored), hostText = GbkToUtf8(m_hostTextGbk)]() mutable {
        const history::Recorded r =
            store->Record(fileName, before, stored.data(), stored.size(), "window", hostText, nullptr);
        edit.reset();
        // Dropped, should the window be gone by then.
        QMetaObject::invokeMethod(this, [this, r] { OnRecorded(r); }, Qt::QueuedConnection);
    });
    return true;
}

void CDZDoc::OnRecorded(const history::Recorded& recorded) {
    if (m_recorder.joinable()) m_recorder.join();
    m_frame->unsetCursor();
    m_frame->setEnabled(true);
    ReportRecorded(recorded);
    m_applied = 1;
    QMetaObject::invokeMethod(m_frame, &QWidget::close, Qt::QueuedConnection);
}

bool CDZDoc::MayOverwrite(const std::string& fileName) {
    if (!m_haveIdentity) return true;
    const platform::WholeFile now = platform::ReadWholeFile(fileName, 1u << 20);
    if (now.error == 0 && now.identity == m_identity) return true;
    // Enter keeps the other program's settings: overwriting them takes a deliberate Yes.
    if (!Ask(Format(GBK("定值文件 %s 已被其他程序修改。是否覆盖？").c_str(), Utf8ToGbk(fileName).c_str()),
             std::string(), MB_DEFBUTTON2))
        return false;
    // What the user has now agreed to overwrite; a change after this is refused at the write.
    if (now.error == 0) m_identity = now.identity;
    return true;
}

void CDZDoc::OnDefaultAll() {
    if (m_viewOnly || !m_frame) return;
    if (!Ask(GBK("是否将所有有效的定值项全部还原成出厂默认定值？"))) return;
    // No save first: what the page shows is replaced by the defaults.
    RunAsStep(GBK("全部设为默认定值"), false, [this] {
        m_working.Default();
        FillAllViews();
    });
}

void CDZDoc::OnEmptyAll() {
    if (m_viewOnly || !m_frame) return;
    if (!Ask(GBK("是否将所有有效的定值项全部屏蔽(不判启动)？"))) return;
    RunAsStep(GBK("屏蔽所有定值"), true, [this] {
        m_working.Empty();
        FillAllViews();
    });
}

void CDZDoc::OnEnableAll() {
    if (m_viewOnly || !m_frame) return;
    if (!Ask(GBK("是否将所有有效的定值项全部启用(判启动)？"))) return;
    RunAsStep(GBK("启用所有定值"), true, [this] {
        m_working.Enable();
        FillAllViews();
    });
}

void CDZDoc::OnStandardSettings() {
    if (m_viewOnly || !m_frame) return;
    RunAsStep(GBK("设置标准定值"), true, [this] {
        CStdDZDlg dialog(m_frame);
        dialog.SetSettingsFile(&m_working);
        if (ExecDialog(dialog) == QDialog::Accepted) FillAllViews();
    });
}

void CDZDoc::OnPageDefaults() {
    if (m_viewOnly || !m_frame) return;
    if (CDZForm* page = m_frame->ActivePage()) RunAsStep(GBK("还原成出厂默认定值"), false, [page] { page->Defaults(); });
}

void CDZDoc::OnSetAll() {
    if (m_viewOnly || !m_frame) return;
    if (CDZForm* page = m_frame->ActivePage()) RunAsStep(GBK("全部设置"), false, [page] { page->SetAll(1); });
}

void CDZDoc::OnHistory() {
    if (!m_frame) return;
    CHistoryDlg dialog(this, m_frame);
    ExecDialog(dialog);
}

BOOL CDZDoc::LoadVersion(const std::vector<BYTE>& stored, const std::string& stepName) {
    if (m_viewOnly || !m_working.FDZFile()) return FALSE;
    // Bound as a load binds a file: checked, repaired, in memory form.
    CData bytes;
    CQB3FDZFile loaded;
    if (stored.empty() || !bytes.Alloc(static_cast<DWORD>(stored.size()))) return FALSE;
    std::memcpy(bytes.Data(), stored.data(), stored.size());
    if (!loaded.Copy(&bytes) || !loaded.FDZFile()) return FALSE;
    return ApplyRecordAsUndoStep(*loaded.FDZFile(), stepName);
}

void CDZDoc::OnClearAll() {
    if (m_viewOnly || !m_frame) return;
    if (CDZForm* page = m_frame->ActivePage()) RunAsStep(GBK("全部清除"), false, [page] { page->SetAll(0); });
}
