// Print jobs of the settings window: the current table of a page or the settings list of
// the document, onto a printer, a preview or a PDF file.
#pragma once

#include <string>

#include "printing/PrintDC.h"

class CDZForm;
class QPrinter;
class QPrintPreviewDialog;

namespace qb3fdz::printing {

// Module-wide printing state: what the running job prints and its page rectangle.
struct PrintState {
    bool printAll = false;
    PrintRect page;
};
PrintState& State();

// The job name: "VEdovovedozi定值清单" when printing all, else the page's print title (GBK).
std::string JobName(CDZForm& page, bool printAll);

// Prepares a job: when printing all, the document builds the settings list (which stamps
// the print time); otherwise the document's print time is set to now.
void PreparePrinting(CDZForm& page, bool printAll);
// Draws the sheets of the prepared job onto printer: the printer's page range and order, or
// every sheet in order for a preview (allSheets). Returns the sheets drawn, 0 when there is
// nothing to print, -1 when the printer could not be started or a sheet not begun.
int PrintSheets(CDZForm& page, QPrinter& printer, bool allSheets = false);
// Frees the page's print rows and brings the settings window to the front.
void EndPrinting(CDZForm& page);

// A whole job without any dialog: prepare, print, end. Result as PrintSheets.
int RunPrintJob(CDZForm& page, QPrinter& printer, bool printAll);

// Writes the page's table (printAll false) or the settings list to a PDF file on A4 paper,
// without dialogs and without saving the pages. The file is replaced only when the PDF was
// made whole. Returns the number of sheets, 0 when there was nothing to print (no file is
// written), -1 on failure, kPdfWouldReplaceInput when path names the settings file or its
// configuration (error, when given, says why, in UTF-8).
constexpr int kPdfWouldReplaceInput = -2;
int PrintPdf(CDZForm& page, bool printAll, const std::string& path, std::string* error = nullptr);

// Saves the page about to print (or, when printing all, every page of its window in tab
// order, stopping at the first that fails); false when a save failed.
bool SavePagesForPrint(CDZForm& page, bool printAll);

}  // namespace qb3fdz::printing

extern "C" {
// For hosts without dialogs: saves like the print commands do, then writes the table of the
// settings window's page at position page (-1: the current page), or the settings list when
// printAll is nonzero, to the PDF file at path. Returns the sheets written, 0 when there was
// nothing to print, -1 on failure (no window, a page refused to save, the file could not be
// written), -2 when path names the settings file or its configuration (nothing is written).
__attribute__((visibility("default"))) int QB3FDZ_PrintPdf(const char* path, int page, int printAll);
}
