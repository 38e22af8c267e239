// What a print job asks of the page it prints. Printing sits below the pages: it knows a page
// only through this interface, which the settings pages implement.
#pragma once

#include <string>

#include "printing/core/PrintDC.h"

class CQB3FDZFile;
class QWidget;

namespace qb3fdz::printing {

class PrintSource {
public:
    // The settings the page shows; printing all lists them.
    virtual CQB3FDZFile* PrintFile() const = 0;
    // The title of the page's table, also the job name of its printout (GBK).
    virtual std::string PrintTitleText() = 0;
    // The sheets of the job on the page rectangle: a table builds its print rows and scales
    // its column weights to the width; 0 when there is nothing to print.
    virtual int CountPrintPages(const PrintRect& page, bool printAll) = 0;
    // The parts of one sheet of the table (sheets count from 1).
    virtual void PrintTitle(PrintDC& dc, int sheet) = 0;
    virtual void PrintTable(PrintDC& dc, int sheet) = 0;
    virtual void PrintFooter(PrintDC& dc, int sheet, int sheetCount) = 0;
    virtual bool HasPrintRows() const = 0;
    virtual void FreePrintRows() = 0;
    // The window that runs the job, brought to the front when it ends; may be null.
    virtual QWidget* PrintWindow() = 0;

protected:
    ~PrintSource() = default;
};

}  // namespace qb3fdz::printing
