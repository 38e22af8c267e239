// The module's printer.
#include "printing/Printer.h"

#include <QPrinter>

namespace qb3fdz::printing {
QPrinter& Printer() {
    static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}
}  // namespace qb3fdz::printing
