// Print jobs of the settings window: the current table of a page or the settings list of
// the document, onto a printer, a preview or a PDF file.
#pragma once

#include <string>
#include <vector>

#include <qb3fdz/settings_list.h>

#include "printing/PrintSource.h"
#include "printing/core/PrintDC.h"

class QPrinter;

namespace qb3fdz::printing {

// Module-wide printing state: what the running job prints, its page rectangle, its print
// time and, when printing all, the settings list and its sheet index.
struct PrintState {
    bool printAll = false;
    PrintRect page;
    bool timed = false;                 // a job has stamped its print time
    PrintTime time;
    std::vector<std::string> list;      // the settings list (GBK lines)
    std::vector<DWORD> listIndex;       // first line of each sheet, then the line count
};
PrintState& State();

// The print time of the running job; the time now when no job has stamped one.
PrintTime JobTime();

// The job name: "VEdovovedozi定值清单" when printing all, else the page's print title (GBK).
std::string JobName(PrintSource& page, bool printAll);

// Prepares a job: when printing all, the settings list of the page's settings is built
// (which stamps the print time); otherwise the print time is set to now.
void PreparePrinting(PrintSource& page, bool printAll);
// Sheets of the prepared settings list on the page rectangle (paginates it).
int CountListSheets(const PrintRect& page);
// Draws the sheets of the prepared job onto printer: the printer's page range and order, or
// every sheet in order for a preview (allSheets). Returns the sheets drawn, 0 when there is
// nothing to print, -1 when the printer could not be started or a sheet not begun.
int PrintSheets(PrintSource& page, QPrinter& printer, bool allSheets = false);
// Frees the page's print rows and brings the settings window to the front.
void EndPrinting(PrintSource& page);

// A whole job without any dialog: prepare, print, end. Result as PrintSheets.
int RunPrintJob(PrintSource& page, QPrinter& printer, bool printAll);

// Writes the page's table (printAll false) or the settings list to a PDF file on A4 paper,
// without dialogs and without saving the pages. The file is replaced only when the PDF was
// made whole. Returns the number of sheets, 0 when there was nothing to print (no file is
// written), -1 on failure, kPdfWouldReplaceInput when path names the settings file or its
// configuration (error, when given, says why, in UTF-8).
constexpr int kPdfWouldReplaceInput = -2;

// Makes a PDF on A4 paper in a scratch folder with draw (which returns the sheets it drew, 0
// for nothing, -1 on failure), and replaces the file at path durably only when it is whole.
// The result is draw's; error says why on failure (UTF-8).
class PdfDrawing {
public:
    virtual ~PdfDrawing() = default;
    virtual int Draw(QPrinter& printer) = 0;
};
int WritePdf(const std::string& path, PdfDrawing& drawing, std::string* error);

int PrintPdf(PrintSource& page, bool printAll, const std::string& path, std::string* error = nullptr);

}  // namespace qb3fdz::printing
