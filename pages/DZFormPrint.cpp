// Printing of a settings page: the table layout, its sheets, title and footer, and the four
// print and preview commands.
#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <qb3fdz/text.h>

#include "pages/DZForm.h"
#include "printing/PrintDialog.h"
#include "printing/PrintJob.h"
#include "printing/Printer.h"
#include "printing/core/layout.h"
#include "ui/MessageBox.h"
#include "ui/QtText.h"

using qb3fdz::printing::PrintDC;
using qb3fdz::printing::PrintRect;
namespace printing = qb3fdz::printing;

// When all pages print, the count comes from the combined list and this page's layout stays as it
// is. Otherwise this call builds the layout and the rows that PrintTitle, PrintTable and
// PrintFooter read, so it has to run before them. It returns 0 when there is no document for a
// combined print, or when the sheet is too short for a row.
int CDZForm::CountPrintPages(const PrintRect& page, bool printAll) {
    if (printAll) {
        if (!m_pDoc) return 0;
        return printing::CountListSheets(page);
    }

    // Clearing both first means that the early return below leaves rowCount at 0, so HasPrintRows
    // answers false and no rows of an earlier job stay behind.
    m_layout = TableLayout{};
    FreePrintRows();
    // A page too short for one table row prints nothing rather than dividing by zero.
    const LONG rowsPerPage = printing::TableRowsPerPage(page);
    if (rowsPerPage <= 0) return 0;
    m_layout.rowsPerPage = rowsPerPage;
    // The order of the next steps matters: building the rows raises the column weights to the
    // cells' lengths, scaling turns these weights into widths, and the table rectangle needs the
    // total width that scaling leaves in the layout.
    BuildPrintRows();
    m_layout.rowCount = static_cast<LONG>(m_printRows.size());
    ScalePrintColumns(page.right - page.left);
    m_layout.table = printing::TableRect(page, rowsPerPage, m_layout.totalWidth);
    // Until PrintTable has drawn a sheet, a footer is placed against the full table rectangle.
    m_layout.drawn = m_layout.table;
    return printing::TableSheetCount(m_layout.rowCount, rowsPerPage);
}

// Overwrites the weights with the scaled widths, so the same field holds byte lengths before this
// call and drawing widths after it. ResetPrintWeights has to start the weights afresh before the
// next job.
void CDZForm::ScalePrintColumns(LONG width) {
    std::vector<DWORD> widths;
    widths.reserve(m_printColumns.size());
    for (const PrintColumn& c : m_printColumns) widths.push_back(c.weight);
    m_layout.totalWidth = printing::ScaleColumnWidths(widths, width);
    for (std::size_t i = 0; i < widths.size(); ++i) m_printColumns[i].weight = widths[i];
}

void CDZForm::PrintTitle(PrintDC& dc, int sheet) {
    printing::DrawTableTitle(dc, printing::State().page, m_layout.table, PrintTitleText(), sheet);
}

void CDZForm::PrintTable(PrintDC& dc, int sheet) {
    std::vector<DWORD> widths;
    std::vector<std::string> titles;
    for (const PrintColumn& c : m_printColumns) {
        widths.push_back(c.weight);
        titles.push_back(c.title);
    }
    // PrintFooter places itself by this rectangle, so it has to follow PrintTable of the same
    // sheet.
    m_layout.drawn = printing::DrawTableBody(dc, m_layout.table, m_layout.rowsPerPage, widths,
                                             titles, m_printRows, sheet);
}

void CDZForm::PrintFooter(PrintDC& dc, int sheet, int sheetCount) {
    const qb3fdz::PrintTime time = m_pDoc ? printing::JobTime() : qb3fdz::LocalPrintTime();
    printing::DrawTableFooter(dc, m_layout.drawn, time, sheet, sheetCount);
}

// Station and recorder stand directly together: "A" and "B" give "AB - " and the page title.
// Without a file or its header both stay empty and the title begins with " - ".
std::string CDZForm::PrintTitleText() {
    std::string station, recorder;
    if (m_pFile) {
        if (const QB2FSCF_HEAD* head = m_pFile->SCFFile()->GetHead()) {
            station = qb3fdz::FieldText(head->szStation);
            recorder = qb3fdz::FieldText(head->szRecorder);
        }
    }
    return qb3fdz::Format("%s%s - %s", station.c_str(), recorder.c_str(), m_pageTitle.c_str());
}

namespace {

// Keeps the wait cursor up while the sheets are made, on every path.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack, so a copy's destructor would take off a cursor that it
    // never set.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

void PrintWithDialog(CDZForm& page, bool printAll) {
    printing::PreparePrinting(page, printAll);
    QPrinter& printer = printing::Printer();
    if (!printing::ChoosePrinter(printer, page.window())) return;
    // The name has to be set before the sheets are made, because the print job takes it when it
    // starts.
    printer.setDocName(qb3fdz::ToQt(printing::JobName(page, printAll)));

    int sheets = 0;
    {
        // The block ends the wait cursor before the message box below can appear.
        WaitCursor wait;
        sheets = printing::PrintSheets(page, printer);
    }
    printing::EndPrinting(page);
    // Only a negative result means that the job did not start; 0 sheets ends without a message.
    if (sheets < 0)
        qb3fdz::ui::MessageBox(GBK("打印作业无法启动。"), std::string(),
                               qb3fdz::ui::MB_OK | qb3fdz::ui::MB_ICONSTOP);
}

void Preview(CDZForm& page, bool printAll) {
    printing::PreparePrinting(page, printAll);
    qb3fdz::pages::PageHost* doc = page.Document();
    if (doc) doc->HideAllViews();
    {
        QPrintPreviewDialog dialog(&printing::Printer(), page.window());
        // The preview takes the settings window's place rather than a small box over it.
        if (QWidget* window = page.window()) dialog.resize(window->size().expandedTo(QSize(800, 600)));
        // The handler holds the page by reference, which is sound because the dialog is destroyed
        // at the end of this block, while the page is still in use here.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&page, printAll](QPrinter* printer) {
                             // The preview asks again after a change of paper or printer.
                             printing::State().printAll = printAll;
                             printing::PrintSheets(page, *printer, true);
                         });
        qb3fdz::ui::ExecDialog(dialog);
    }
    // The dialog can ask for the sheets again as long as it is open, so the print data is released
    // only after it has closed.
    printing::EndPrinting(page);
    if (doc) doc->HideAllViews();
    page.show();
}

}  // namespace

// CFVAnalog builds its printout from the record and not from the cells, so unsaved edits have to
// be written first. Empty view entries are skipped, and pages saved before a failing one stay
// saved.
bool CDZForm::SavePagesForPrint(bool printAll) {
    if (!printAll || !m_pDoc) return Save() != 0;
    for (CDZForm* p : m_pDoc->Views())
        if (p && !p->Save()) return false;
    return true;
}

// A failed save ends the command before any print state is prepared. Nothing is reported here,
// since the page's Save tells the user what it refused.
void CDZForm::OnFilePrint() {
    if (!SavePagesForPrint(false)) return;
    PrintWithDialog(*this, false);
}

void CDZForm::OnFilePrintPreview() {
    if (!SavePagesForPrint(false)) return;
    Preview(*this, false);
}

void CDZForm::OnPrintAll() {
    if (!SavePagesForPrint(true)) return;
    PrintWithDialog(*this, true);
}

void CDZForm::OnPreviewAll() {
    if (!SavePagesForPrint(true)) return;
    Preview(*this, true);
}
