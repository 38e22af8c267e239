// The print dialog of the window's print commands: a printer, or a file (PDF) to print to.
#pragma once

class QPrinter;
class QWidget;

namespace qb3fdz::printing {

// Runs the print dialog on printer (printing to a file and a page range allowed); a file
// that the dialog left without a name is asked for. False when the user cancelled.
bool ChoosePrinter(QPrinter& printer, QWidget* owner);

}  // namespace qb3fdz::printing
