// Print jobs: prepare, the sheets on a QPainter, end; and PDF output without dialogs.
#include "printing/PrintJob.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <algorithm>

#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>

#include "pages/DZForm.h"
#include "printing/PainterDC.h"
#include "printing/core/layout.h"
#include "shell/DZDoc.h"
#include "shell/DZFrame.h"
#include "shell/ModuleState.h"
#include "shell/QtText.h"
#include "shell/Settings.h"

namespace qb3fdz::printing {

PrintState& State() {
    static PrintState state;
    return state;
}

std::string JobName(CDZForm& page, bool printAll) {
    return printAll ? GBK("VEdovovedozi定值清单") : page.PrintTitleText();
}

void PreparePrinting(CDZForm& page, bool printAll) {
    State().printAll = printAll;
    CDZDoc* doc = page.Document();
    if (!doc) return;
    if (printAll) doc->BuildPrintList();
    else doc->m_printTime = LocalPrintTime();
}

namespace {

void DrawSheet(CDZForm& page, PrintDC& dc, int sheet, int sheetCount) {
    if (State().printAll) {
        CDZDoc* doc = page.Document();
        if (!doc) return;
        ListSheetTexts texts;
        texts.organisation = shell::OrganisationName();
        if (const QB2FSCF_HEAD* head = doc->WorkingFile()->SCFFile()->GetHead())
            texts.title = ListTitle(FieldText(head->szStation), FieldText(head->szRecorder));
        texts.time = doc->m_printTime;
        DrawListSheet(dc, State().page, doc->m_printList, doc->m_printColumnTable, sheet, texts);
        return;
    }
    if (page.m_layout.rowCount == 0) return;
    page.PrintTitle(dc, sheet);
    page.PrintTable(dc, sheet);
    page.PrintFooter(dc, sheet, sheetCount);
}

}  // namespace

int PrintSheets(CDZForm& page, QPrinter& printer, bool allSheets) {
    const DeviceMetrics metrics = PrinterMetrics(printer);
    State().page = PageRect(metrics);
    const int count = page.CountPrintPages(State().page, State().printAll);
    if (count <= 0) return 0;

    // The range the print dialog chose, kept within the sheets there are.
    int first = 1, last = count;
    if (!allSheets && printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::clamp(printer.fromPage(), 1, count);
        last = std::clamp(printer.toPage() > 0 ? printer.toPage() : count, 1, count);
        if (first > last) std::swap(first, last);
    }
    const bool downwards = !allSheets && printer.pageOrder() == QPrinter::LastPageFirst;

    QPainter painter;
    if (!painter.begin(&printer)) return -1;
    PainterDC dc(painter, metrics, printer.logicalDpiX(), printer.logicalDpiY());
    int printed = 0;
    for (int i = 0; i <= last - first; ++i) {
        const int sheet = downwards ? last - i : first + i;
        if (printed > 0 && !printer.newPage()) {
            printer.abort();
            painter.end();
            return -1;
        }
        painter.save();
        DrawSheet(page, dc, sheet, count);
        painter.restore();
        ++printed;
    }
    if (!painter.end()) return -1;
    return printed;
}

void EndPrinting(CDZForm& page) {
    page.FreePrintRows();
    if (QWidget* window = page.window(); window && window->isVisible()) {
        window->raise();
        window->activateWindow();
    }
}

int RunPrintJob(CDZForm& page, QPrinter& printer, bool printAll) {
    PreparePrinting(page, printAll);
    printer.setDocName(ToQt(JobName(page, printAll)));
    const int sheets = PrintSheets(page, printer);
    EndPrinting(page);
    return sheets;
}

int PrintPdf(CDZForm& page, bool printAll, const std::string& path, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return -1;
    };
    // A PDF over the settings file or its configuration would destroy what it prints.
    if (const CDZDoc* doc = page.Document(); doc && doc->HostFile()) {
        const std::string settings = doc->HostFile()->GetFileName();
        if (!settings.empty() && (platform::IsSameFile(path, settings) ||
                                  platform::IsSameFile(path, ConfigPathFor(settings)))) {
            if (error) *error = "the PDF file is the settings file or its configuration";
            return kPdfWouldReplaceInput;
        }
    }
    // The PDF is made in a scratch folder first: a job that fails halfway must not have
    // replaced the file that was there.
    QTemporaryDir scratch;
    if (!scratch.isValid()) return fail("no scratch folder for the PDF");
    const QString made = scratch.filePath("print.pdf");

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(made);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setCreator(QStringLiteral("QB3FDZ"));

    const int sheets = RunPrintJob(page, printer, printAll);
    if (sheets == 0) {
        if (error) *error = "nothing to print";
        return 0;
    }
    if (sheets < 0) return fail("the PDF could not be made");

    QFile file(made);
    if (!file.open(QIODevice::ReadOnly)) return fail("the PDF could not be read back");
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) return fail("the PDF is empty");
    const bool written = platform::ReplaceFileDurablyWith(path, [&](CFile& out) {
        out.Write(bytes.constData(), static_cast<UINT>(bytes.size()));
        return true;
    });
    if (!written) {
        if (error) *error = "the PDF file could not be written: " + platform::ErrorText(platform::LastReplace().error);
        return -1;
    }
    return sheets;
}

bool SavePagesForPrint(CDZForm& page, bool printAll) {
    if (!printAll) return page.Save() != 0;
    CDZDoc* doc = page.Document();
    if (CDZFrame* frame = doc ? doc->Frame() : nullptr) {
        for (int i = 0; i < frame->PageCount(); ++i)
            if (CDZForm* p = frame->Page(i); p && !p->Save()) return false;
        return true;
    }
    if (doc) {
        for (CDZForm* p : doc->Views())
            if (p && !p->Save()) return false;
        return true;
    }
    return page.Save() != 0;
}

}  // namespace qb3fdz::printing

extern "C" int QB3FDZ_PrintPdf(const char* path, int page, int printAll) {
    using namespace qb3fdz;
    try {
        if (!path || !*path) return -1;
        CDZFrame* frame = shell::Module().frame;
        if (!frame) return -1;
        CDZForm* form = page < 0 ? frame->ActivePage() : frame->Page(page);
        if (!form) return -1;
        if (!printing::SavePagesForPrint(*form, printAll != 0)) return -1;
        return printing::PrintPdf(*form, printAll != 0, path);
    } catch (...) {
        return -1;
    }
}
