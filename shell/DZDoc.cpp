// The settings document: the working copy and the commands over the whole record.
#include "shell/DZDoc.h"

#include <QDialog>
#include <QMetaObject>
#include <cstring>

#include "filemodel/fdzcheck.h"
#include "pages/DZForm.h"
#include "resources/Images.h"
#include "shell/Comparison.h"
#include "shell/DZFrame.h"
#include "shell/MessageBox.h"
#include "shell/ModuleState.h"
#include "shell/QtText.h"
#include "stddlg/StdDZDlg.h"

using namespace qb3fdz;
using namespace qb3fdz::shell;

CDZDoc::CDZDoc() = default;

// The host text block is the host's once the close notification carries it; the frame frees
// it when it never gets there.
CDZDoc::~CDZDoc() = default;

const std::vector<QPixmap>& CDZDoc::ImageList() const { return resources::BoxImages(); }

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

void CDZDoc::HideAllViews() {
    for (CDZForm* page : m_views) page->hide();
}

namespace {

// Why the working record would be refused by the load check of a settings file (GBK), or
// empty when it would load. Apply never writes a file the module itself could not read.
std::string RecordProblem(CQB3FDZFile& file) {
    const QB3_FDZ* rec = file.FDZFile();
    if (!rec) return GBK("定值记录不完整");
    QB3_FDZ stored;
    std::memcpy(&stored, rec, sizeof stored);
    stored.CR_Para[3] += stored.CR_Para[2];   // the stored form carries the sum
    const FdzCheck c = CheckFdzImage(reinterpret_cast<const BYTE*>(&stored), sizeof stored);
    switch (c.rule) {
    case FdzRule::Valid: return {};
    case FdzRule::AnalogDsps:
        return Format(GBK("模拟量DSP数 %u 不在 1 到 6 之间").c_str(), unsigned(stored.nADSP));
    case FdzRule::DigitalDsps:
#ifdef QB3FDZ_EARLIER_EDITION
        return Format(GBK("开关量DSP数 %u 不在 1 到 8 之间").c_str(), unsigned(stored.nDDSP));
#else
        return Format(GBK("开关量DSP数 %u 超过 8").c_str(), unsigned(stored.nDDSP));
#endif
    case FdzRule::ContFreq:
        return Format(GBK("连续记录采样频率 %u Hz 应为 0 或不低于 800 Hz").c_str(), unsigned(stored.nContFreq));
    case FdzRule::SampFreq:
        return Format(GBK("采样频率 %u Hz 不是连续记录采样频率 %u Hz 的整数倍").c_str(),
                      unsigned(c.sampFreqRepaired ? kRepairedSampFreq : stored.nSampFreq),
                      unsigned(stored.nContFreq));
    case FdzRule::CrPara: {
        const FdzLimit lim = EarlierEditionLimit(c.crIndex);
        const std::string name = c.crIndex == 7 ? GBK("连续记录采样频率") : Format("CR_Para[%d]", c.crIndex);
        return Format(GBK("%s 应在 %u 到 %u 之间并为 %u 的整数倍").c_str(), name.c_str(), unsigned(lim.low),
                      unsigned(lim.high), unsigned(lim.step));
    }
    default: return GBK("定值记录不完整");
    }
}

bool Ask(const std::string& question, const std::string& detail = std::string()) {
    return MessageBox(question, std::string(), MB_YESNO | MB_ICONQUESTION, detail) == IDYES;
}

}  // namespace

void CDZDoc::OnApply() {
    if (m_viewOnly || !m_frame || !m_pHostFile) return;
    CDZForm* page = m_frame->ActivePage();
    if (!page || !page->Save()) return;
    const std::string problem = RecordProblem(m_working);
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
        MessageBox(Format(GBK("无法写入定值文件 %s！").c_str(), fileName.c_str()), std::string(),
                   MB_OK | MB_ICONSTOP);
        return;
    }
    m_applied = 1;
    QMetaObject::invokeMethod(m_frame, &QWidget::close, Qt::QueuedConnection);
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
