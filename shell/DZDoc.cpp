// The settings document: the working copy and the commands over the whole record.
#include "shell/DZDoc.h"

#include <QDialog>
#include <QMetaObject>
#include <cstring>

#include "filemodel/window_rules.h"
#include "pages/DZForm.h"
#include "shell/Comparison.h"
#include "shell/DZFrame.h"
#include "shell/ModuleState.h"
#include "stddlg/StdDZDlg.h"
#include "ui/MessageBox.h"
#include "ui/QtText.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;
using namespace qb3fdz::ui;

CDZDoc::CDZDoc() = default;

// The host text block is the host's once the close notification carries it; the frame frees
// it when it never gets there.
CDZDoc::~CDZDoc() = default;

BOOL CDZDoc::Initialise(CQB3FDZFile* hostFile, int viewOnly, HWND hostWindow, const std::string& hostText) {
    if (!hostFile || !hostFile->FDZFile()) return FALSE;
    m_pHostFile = hostFile;
    m_viewOnly = viewOnly;
    m_hostWindow = hostWindow;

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

void CDZDoc::ApplyRecord(const QB3_FDZ& record, const std::string& stepName) {
    QB3_FDZ* working = m_working.FDZFile();
    if (!working) return;
    // The one place where a whole record enters the window: an undo step would be kept here.
    static_cast<void>(stepName);
    *working = record;
    FillAllViews();
}

void CDZDoc::HideAllViews() {
    for (CDZForm* page : m_views) page->hide();
}

namespace {

bool Ask(const std::string& question, const std::string& detail = std::string()) {
    return MessageBox(question, std::string(), MB_YESNO | MB_ICONQUESTION, detail) == IDYES;
}

}  // namespace

void CDZDoc::OnApply() {
    if (m_viewOnly || !m_frame || !m_pHostFile) return;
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
    if (!Ask(GBK("您确认使当前设置的定值生效吗？"), ApplySummary(m_working, m_pHostFile->GetFileName()))) return;

    // What the host held before, so that a failed write leaves it as it was on disk.
    CQB3FDZFile previous;
    const bool havePrevious = m_pHostFile->FDZFile() && previous.Copy(m_pHostFile);

    if (!m_pHostFile->Copy(&m_working)) {
        if (havePrevious) m_pHostFile->Copy(&previous);
        MessageBox(GBK("保存定值时内存出错！"), std::string(), MB_OK | MB_ICONSTOP);
        return;
    }
    const std::string fileName = m_pHostFile->GetFileName();
    if (!m_pHostFile->WriteFile(fileName)) {
        if (havePrevious) m_pHostFile->Copy(&previous);
        // The file name is the file system's (UTF-8); the reason is ASCII.
        MessageBox(Format(GBK("无法写入定值文件 %s！").c_str(), Utf8ToGbk(fileName).c_str()) + "\n" +
                       platform::ErrorText(platform::LastReplace().error),
                   std::string(), MB_OK | MB_ICONSTOP);
        return;
    }
    m_applied = 1;
    QMetaObject::invokeMethod(m_frame, &QWidget::close, Qt::QueuedConnection);
}

bool CDZDoc::MayOverwrite(const std::string& fileName) {
    if (!m_haveIdentity) return true;
    const platform::WholeFile now = platform::ReadWholeFile(fileName, 1u << 20);
    if (now.error == 0 && now.identity == m_identity) return true;
    return Ask(Format(GBK("定值文件 %s 已被其他程序修改。是否覆盖？").c_str(), Utf8ToGbk(fileName).c_str()));
}

void CDZDoc::OnDefaultAll() {
    if (m_viewOnly || !m_frame) return;
    if (!Ask(GBK("是否将所有有效的定值项全部还原成出厂默认定值？"))) return;
    // No save first: what the page shows is replaced by the defaults.
    m_working.Default();
    FillAllViews();
}

void CDZDoc::OnEmptyAll() {
    if (m_viewOnly || !m_frame) return;
    if (!Ask(GBK("是否将所有有效的定值项全部屏蔽(不判启动)？"))) return;
    CDZForm* page = m_frame->ActivePage();
    if (!page || !page->Save()) return;
    m_working.Empty();
    FillAllViews();
}

void CDZDoc::OnEnableAll() {
    if (m_viewOnly || !m_frame) return;
    if (!Ask(GBK("是否将所有有效的定值项全部启用(判启动)？"))) return;
    CDZForm* page = m_frame->ActivePage();
    if (!page || !page->Save()) return;
    m_working.Enable();
    FillAllViews();
}

void CDZDoc::OnStandardSettings() {
    if (m_viewOnly || !m_frame) return;
    CDZForm* page = m_frame->ActivePage();
    if (!page || !page->Save()) return;
    CStdDZDlg dialog(m_frame);
    dialog.SetSettingsFile(&m_working);
    if (ExecDialog(dialog) == QDialog::Accepted) FillAllViews();
}

void CDZDoc::OnPageDefaults() {
    if (m_viewOnly || !m_frame) return;
    if (CDZForm* page = m_frame->ActivePage()) page->Defaults();
}

void CDZDoc::OnSetAll() {
    if (m_viewOnly || !m_frame) return;
    if (CDZForm* page = m_frame->ActivePage()) page->SetAll(1);
}

void CDZDoc::OnClearAll() {
    if (m_viewOnly || !m_frame) return;
    if (CDZForm* page = m_frame->ActivePage()) page->SetAll(0);
}
