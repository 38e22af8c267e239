// The module's printer, shared by the print commands and the print-setup command.
#pragma once

class QPrinter;

namespace qb3fdz::printing {
// The module's printer, created on first use and kept for the life of the module.
QPrinter& Printer();
}  // namespace qb3fdz::printing
