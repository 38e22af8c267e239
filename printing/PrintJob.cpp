// Print jobs: prepare, the sheets on a QPainter, end; and PDF output without dialogs.
#include "printing/PrintJob.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>

#include <qb3fdz/fdzfile.h>
#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>

#include "printing/PainterDC.h"
#include "printing/core/layout.h"
#include "ui/QtText.h"
#include "ui/Settings.h"

namespace qb3fdz::printing {

// One state for the whole module, so only one job can run at a time: preparing a second one
// overwrites the list, time and page rectangle that the first still draws from.
PrintState& State() {
    static PrintState state;
    return state;
}

PrintTime JobTime() { return State().timed ? State().time : LocalPrintTime(); }

std::string JobName(PrintSource& page, bool printAll) {
    return printAll ? GBK("VEdovovedozi定值清单") : page.PrintTitleText();
}

void PreparePrinting(PrintSource& page, bool printAll) {
    PrintState& state = State();
    state.printAll = printAll;
    CQB3FDZFile* file = page.PrintFile();
    if (!file) return;
    state.timed = true;
    state.time = LocalPrintTime();
    if (!printAll) return;
    // The old index points into the list about to be replaced. CountListSheets fills it again once
    // the page rectangle is known.
    state.listIndex.clear();
    state.list = BuildSettingsList(*file);
}

int CountListSheets(const PrintRect& page) {
    PrintState& state = State();
    state.listIndex = PaginateList(state.list, page);
    const std::size_t entries = state.listIndex.size();
    return entries < 2 ? 0 : static_cast<int>(entries - 1);
}

namespace {

void DrawSheet(PrintSource& page, PrintDC& dc, int sheet, int sheetCount) {
    const PrintState& state = State();
    if (state.printAll) {
        CQB3FDZFile* file = page.PrintFile();
        if (!file) return;
        ListSheetTexts texts;
        texts.organisation = ui::OrganisationName();
        // Without a head record the title stays empty and the sheet is still drawn.
        if (const QB2FSCF_HEAD* head = file->SCFFile()->GetHead())
            texts.title = ListTitle(FieldText(head->szStation), FieldText(head->szRecorder));
        texts.time = JobTime();
        DrawListSheet(dc, state.page, state.list, state.listIndex, sheet, texts);
        return;
    }
    if (!page.HasPrintRows()) return;
    page.PrintTitle(dc, sheet);
    page.PrintTable(dc, sheet);
    page.PrintFooter(dc, sheet, sheetCount);
}

}  // namespace

int PrintSheets(PrintSource& page, QPrinter& printer, bool allSheets) {
    const DeviceMetrics metrics = PrinterMetrics(printer);
    // Stored before counting, since DrawSheet draws the list on this same rectangle; another one
    // would not match the index.
    State().page = PageRect(metrics);
    const int count = page.CountPrintPages(State().page, State().printAll);
    if (count <= 0) return 0;

    // The range the print dialog chose, kept within the sheets there are.
    int first = 1, last = count;
    if (!allSheets && printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        // With 8 sheets, a range of 5 to 20 prints 5 to 8, and 6 to 2 is swapped to 2 to 6. A
        // missing end means the last sheet.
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
        // Tests the sheets printed and not the sheet number: a range may start at sheet 3, whose
        // page begin() has already opened.
        if (printed > 0 && !printer.newPage()) {
            printer.abort();
            painter.end();
            return -1;
        }
        painter.save();
        // Passes the full count and not the length of the range, so sheet 5 of 8 keeps that
        // numbering when printed alone.
        DrawSheet(page, dc, sheet, count);
        painter.restore();
        ++printed;
    }
    if (!painter.end()) return -1;
    return printed;
}

void EndPrinting(PrintSource& page) {
    page.FreePrintRows();
    // A hidden window is left hidden.
    if (QWidget* window = page.PrintWindow(); window && window->isVisible()) {
        window->raise();
        window->activateWindow();
    }
}

// The order matters: PrintSheets works from the state that PreparePrinting fills, and EndPrinting
// runs whatever the result, so the print rows are also freed after a failure.
int RunPrintJob(PrintSource& page, QPrinter& printer, bool printAll) {
    PreparePrinting(page, printAll);
    printer.setDocName(ToQt(JobName(page, printAll)));
    const int sheets = PrintSheets(page, printer);
    EndPrinting(page);
    return sheets;
}

int PrintPdf(PrintSource& page, bool printAll, const std::string& path, std::string* error) {
    // A PDF over the settings file or its configuration would destroy what it prints.
    if (const CQB3FDZFile* shown = page.PrintFile()) {
        const std::string settings = shown->GetFileName();
        // Settings without a file name have nothing on disk to protect, so the test is skipped.
        if (!settings.empty() && (platform::IsSameFile(path, settings) ||
                                  platform::IsSameFile(path, ConfigPathFor(settings)))) {
            if (error) *error = "the PDF file is the settings file or its configuration";
            return kPdfWouldReplaceInput;
        }
    }
    struct Job : PdfDrawing {
        PrintSource& page;
        bool printAll;
        Job(PrintSource& p, bool all) : page(p), printAll(all) {}
        int Draw(QPrinter& printer) override { return RunPrintJob(page, printer, printAll); }
    } job(page, printAll);
    return WritePdf(path, job, error);
}

int WritePdf(const std::string& path, PdfDrawing& drawing, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return -1;
    };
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
    // PageRect keeps the 20 mm margin itself. With no margins here the printable area is the full
    // 2100 units of A4 width, and the sheets use 200 to 1900.
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setCreator(QStringLiteral("QB3FDZ"));

    const int sheets = drawing.Draw(printer);
    // Returns before path is touched, so an existing file there stays as it was.
    if (sheets == 0) {
        if (error) *error = "nothing to print";
        return 0;
    }
    if (sheets < 0) return fail("the PDF could not be made");

    QFile file(made);
    if (!file.open(QIODevice::ReadOnly)) return fail("the PDF could not be read back");
    const QByteArray bytes = file.readAll();
    // Also catches a failed read, for which readAll() returns an empty array.
    if (bytes.isEmpty()) return fail("the PDF is empty");
    const bool written = platform::ReplaceFileDurablyWith(path, [&](CFile& out) {
        out.Write(bytes.constData(), static_cast<UINT>(bytes.size()));
        return true;
    });
    if (!written) {
        // A failure does not always mean that the old file is still there: when replaced is set,
        // path already holds the new PDF and only its safe storage is in doubt. The result is -1
        // in both cases, and the error text tells them apart.
        const platform::ReplaceOutcome failed = platform::LastReplace();
        if (error)
            *error = (failed.replaced ? "the PDF file is written, but not yet safely on the disk: "
                                      : "the PDF file could not be written: ") +
                     platform::FailureText(failed);
        return -1;
    }
    return sheets;
}

}  // namespace qb3fdz::printing
