// The three exports and the module's load and unload.
#include <QApplication>
#include <QMetaObject>
#include <algorithm>
#include <cstring>
#include <memory>

#include <qb3fdz/qb3fdz.h>

#include "pages/DZForm.h"
#include "pages/InputKinds.h"
#include "printing/OrderPrint.h"
#include "printing/PrintJob.h"
#include "shell/DZDoc.h"
#include "shell/DZFrame.h"
#include "shell/DocTemplate.h"
#include "shell/ModuleState.h"
#include "shell/OrdersWindow.h"
#include "shell/QtTranslation.h"

using namespace qb3fdz::shell;

namespace {

// Posted messages are delivered from the Qt event loop, never from inside PostMessage.
void WakeEventLoop() {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { qb3fdz::platform::DeliverPostedMessages(); }, Qt::QueuedConnection);
}

// Installs the waker while the module is loaded and removes it at unload, so that the core
// library never calls into an unloaded module.
struct ModuleLifetime {
    ModuleLifetime() { qb3fdz::platform::SetPostedMessageWaker(&WakeEventLoop); }
    ~ModuleLifetime() { qb3fdz::platform::SetPostedMessageWaker(nullptr); }
} g_lifetime;

// The template of the window that ShowDZFrm opened: its caller gets no pointer to it.
std::unique_ptr<CSingleDocTemplate> g_showTemplate;

// Presence probes over the configuration and the record (one window's worth of pages).
void ProbePages(CQB3FDZFile* file) {
    ModuleState& m = Module();
    m.presence = 0;
    for (int& index : m.pageIndex) index = -1;

    CSCFFile* scf = file->SCFFile();
    const WORD units = scf->GetCount(1);
    if (const auto* first = static_cast<const UNIT1_STRUCT*>(scf->GetUnit(1))) {
        for (WORD u = 0; u < units; ++u) {
            UNIT1_STRUCT unit;
            std::memcpy(&unit, first + u, sizeof unit);
            if (unit.type1 != 3 || unit.type2 != 0) continue;
            QB3C_FDZ_TRM_Id element;
            CSCFFile::BlankTrmId(&element);
            scf->TrmFdzId_Init(unit.ID, &element);
            if (element.MSKA & 0x0001) m.presence |= PRESENCE_TRMID;
        }
    }
    const QB3_FDZ* record = file->FDZFile();
    const int channels = std::min<int>(scf->GetCount(3), 96);
    for (int i = 0; i < channels; ++i)
        if (record->AC[i].MSKA & 0x0F0F) m.presence |= PRESENCE_ANALOG;

    m.pageIndex[PAGE_CTRL] = 0;
    int n = 1;
    if (m.presence & PRESENCE_ANALOG) m.pageIndex[PAGE_ANALOG] = n++;
    if (m.presence & PRESENCE_TRMID) m.pageIndex[PAGE_TRMID] = n++;
    m.pageCount = n;
}

}  // namespace

extern "C" {

int ShowDZFrm(const char* path, int viewOnly, HWND host, const char* hostText) {
    try {
        if (!path) return 0;
        // The open window may be working on the global object: leave it as it is.
        if (CDZFrame* open = Module().frame) {
            open->raise();
            open->activateWindow();
            return 0;
        }
        CQB3FDZFile& file = Module().globalFile;
        if (!file.ReadSCF(qb3fdz::ConfigPathFor(path))) return 0;
        if (!file.ReadFile(std::string(path))) return 0;
        CSingleDocTemplate* tmpl = SetQB3FDZFrm(&file, viewOnly, host, hostText);
        if (!tmpl) return 0;
        g_showTemplate.reset(tmpl);
        return 1;
    } catch (...) {
        return 0;
    }
}

CSingleDocTemplate* SetQB3FDZFrm(CQB3FDZFile* file, int viewOnly, HWND host, const char* hostText) {
    try {
        // The window needs the host's QApplication and a settings object with a record.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
        if (!file || !file->FDZFile()) return nullptr;
        // One settings window at a time: the page state below belongs to the open one.
        if (CDZFrame* open = Module().frame) {
            open->raise();
            open->activateWindow();
            return nullptr;
        }
        qb3fdz::platform::SetPostedMessageWaker(&WakeEventLoop);
        InstallQtTranslation();

        ModuleState& m = Module();
        for (int k = 0; k < 4; ++k) qb3fdz::pages::InputKinds()[k] = viewOnly ? 0 : k + 1;
        m.currentFile = file;
        ProbePages(file);

        auto tmpl = std::make_unique<CSingleDocTemplate>();
        CDZFrame* frame = tmpl->OpenNewDocument();
        if (!frame) return nullptr;
        if (!frame->Document()->Initialise(file, viewOnly, host, hostText ? std::string(hostText) : std::string())) {
            tmpl->CloseAllDocuments();
            return nullptr;
        }
        qb3fdz::shell::ShowOrderStatus(*frame);
        frame->showMaximized();
        frame->repaint();
        return tmpl.release();
    } catch (...) {
        return nullptr;
    }
}

int Cvt103toFdz() { return 1; }

int QB3FDZ_PrintPdf(const char* path, int page, int printAll) {
    try {
        if (!path || !*path) return -1;
        CDZFrame* frame = Module().frame;
        if (!frame) return -1;
        CDZForm* form = page < 0 ? frame->ActivePage() : frame->Page(page);
        if (!form) return -1;
        if (!form->SavePagesForPrint(printAll != 0)) return -1;
        return qb3fdz::printing::PrintPdf(*form, printAll != 0, path);
    } catch (...) {
        return -1;
    }
}

int QB3FDZ_PrintOrderPdf(const char* storeFolder, const char* number, const char* path, char* error,
                         unsigned errorSize) {
    std::string why;
    const auto result = [&](int sheets) {
        if (error && errorSize) {
            const std::size_t n = std::min<std::size_t>(why.size(), errorSize - 1);
            std::memcpy(error, why.data(), n);
            error[n] = '\0';
        }
        return sheets;
    };
    try {
        if (!storeFolder || !number || !path || !*path) {
            why = "no store, order or PDF file named";
            return result(-1);
        }
        // A program without a window (fdz) prints on Qt's offscreen platform.
        std::unique_ptr<QApplication> ownApp;
        if (!QCoreApplication::instance()) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
                qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "qb3fdz";
            static char* argv[] = {name, nullptr};
            ownApp = std::make_unique<QApplication>(argc, argv);
        }
        auto store = qb3fdz::order::Store::ChosenForFolder(storeFolder, why);
        qb3fdz::order::Order o;
        if (!store || !store->Get(number, o, why)) return result(-1);
        // A paper must not carry events that the store's chain cannot vouch for.
        qb3fdz::order::ChainVerdict chain;
        if (!store->Verify(chain, why)) return result(-1);
        if (!chain.whole) {
            why = "the orders in " + store->Database() + " are broken: " + chain.problem;
            return result(-1);
        }
        CQB3FDZFile before, proposal;
        if (!qb3fdz::order::OrderSides(o, before, proposal, why)) return result(-1);
        const qb3fdz::printing::OrderPrintout printout{&o, &before, &proposal, store->Database()};
        return result(qb3fdz::printing::PrintOrderPdf(printout, path, &why));
    } catch (const std::exception& e) {
        why = e.what();
        return result(-1);
    } catch (...) {
        why = "the order could not be printed";
        return result(-1);
    }
}

}  // extern "C"
