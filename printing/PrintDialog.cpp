/*
 * Lets the user choose a printer or a PDF file and leaves the choice in the QPrinter passed in.
 * The print dialog runs first; a save dialog follows only when the output is PDF and still has no
 * file name. Cancelling either one gives false.
 */
#include "printing/PrintDialog.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "ui/MessageBox.h"

namespace qb3fdz::printing {

namespace {

// Print to a file that the print dialog left without a name: ask for one.
bool AskOutputFile(QPrinter& printer, QWidget* owner) {
    if (printer.outputFormat() != QPrinter::PdfFormat || !printer.outputFileName().isEmpty())
        return true;
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("PDF (*.pdf)"), QFileDialog::tr("All Files (*)")});
    // A name typed without an extension gets this one: "order" becomes "order.pdf".
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(QStringLiteral("output.pdf"));
    if (ui::ExecDialog(dialog) != QDialog::Accepted) return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return false;
    printer.setOutputFileName(files.front());
    return true;
}

}  // namespace

bool ChoosePrinter(QPrinter& printer, QWidget* owner) {
    {
        // The inner block destroys this dialog before the save dialog opens.
        QPrintDialog dialog(&printer, owner);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        if (ui::ExecDialog(dialog) != QDialog::Accepted) return false;
    }
    return AskOutputFile(printer, owner);
}

}  // namespace qb3fdz::printing
