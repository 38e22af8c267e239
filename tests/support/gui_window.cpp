// Settings objects and windows for the GUI suites.
#include <QApplication>
#include <QWidget>
#include <cstring>

#include "shell/DZFrame.h"
#include "shell/DocTemplate.h"
#include "shell/ModuleState.h"
#include "support/gui_support.h"

namespace qb3fdz::test {

// The record starts as zero bytes, so whatever is not set below stays zero or off. A missing head,
// or a DSP count outside 1..6 or 1..8, falls back to 1.
QB3_FDZ MakeRecord(const CSCFFile& cfg, WORD offered) {
    QB3_FDZ rec;
    std::memset(&rec, 0, sizeof rec);
    std::memcpy(rec.szMagic, "QB3XFDZFILE", 12);
    rec.wVersion = 5628;
    const QB2FSCF_HEAD* head = cfg.GetHead();
    rec.nADSP = head && head->byADSP >= 1 && head->byADSP <= 6 ? head->byADSP : 1;
    rec.nDDSP = head && head->byDDSP >= 1 && head->byDDSP <= 8 ? head->byDDSP : 1;
    const DWORD cr[7] = {180000, 10000, 100, 500, 1000, 5000, 1000};   // stored form
    std::memcpy(rec.CR_Para, cr, sizeof cr);
    rec.nContFreq = 1000;
    rec.nSampFreq = 10000;
    auto& config = const_cast<CSCFFile&>(cfg);
    // At most 96 channels, six DSPs of 16, are walked. A slot that is missing or unused keeps code
    // 0 and offers no criteria.
    const int analog = std::min<int>(cfg.GetCount(3), 96);
    for (int i = 0; i < analog; ++i) {
        const CHNL_STRUCT* c = config.GetAChnl(i);
        if (!c || !c->bUsed) continue;
        rec.AC[i].byCode = c->byCode;
        rec.AC[i].MSKA = offered;
    }
    CSCFFile::BlankTrmId(&rec.Trm_Id[0]);
    CSCFFile::BlankTrmId(&rec.Trm_Id[1]);
    return rec;
}

bool BindSettings(CQB3FDZFile& file, const CSCFFile& cfg, const QB3_FDZ& stored) {
    // The configuration has to be in place before the record is loaded. copy is declared ahead of
    // data, so it still exists when data is destroyed.
    if (!file.SCFFile()->Copy(&cfg)) return false;
    QB3_FDZ copy = stored;
    CData data;
    if (!data.Attach(DWORD(sizeof copy), &copy)) return false;
    return file.Copy(&data) && file.FDZFile() != nullptr;
}

std::string SamplePath(const std::string& extension) {
    return std::string(QB3FDZ_SAMPLE_DIR) + "/station" + extension;
}

bool LoadSample(CQB3FDZFile& file) {
    return file.ReadSCF(SamplePath(".scff")) && file.ReadFile(SamplePath(".fdz")) && file.FDZFile();
}

OpenedWindow OpenWindow(CQB3FDZFile& file, bool viewOnly, HWND host, const char* hostText) {
    OpenedWindow w;
    w.tmpl.reset(SetQB3FDZFrm(&file, viewOnly ? 1 : 0, host, hostText));
    w.frame = w.tmpl ? w.tmpl->Frame() : nullptr;
    return w;
}

void CloseAnyWindow() {
    if (CDZFrame* frame = shell::Module().frame) {
        // The script lives only while close() runs: one Yes is queued, a further question would
        // get No, and the default answerer is back before the pending events, deferred deletes
        // included, are processed.
        ScriptedMessageBoxes boxes;
        boxes.Answer(ui::IDYES);
        frame->close();
    }
    ProcessEvents();
}

}  // namespace qb3fdz::test
