// The printed settings order (定值单) on A4: a head (number, station, recorder, reason, state),
// the table of the criteria it changes, the block of its events (drafter, reviewer, approver,
// executor with their times), the hash of the executed version, then the settings list of the
// proposed record as "打印所有内容" prints it.
#pragma once

#include <string>
#include <vector>

#include <qb3fdz/settings_list.h>

#include <qb3fdz/order.h>

#include "printing/core/PrintDC.h"

class CQB3FDZFile;
class QPrinter;

namespace qb3fdz::printing {

struct OrderPrintout {
    const order::Order* order = nullptr;
    CQB3FDZFile* before = nullptr;     // the settings the order changes (old values)
    CQB3FDZFile* proposal = nullptr;   // the order's record on the same configuration
    std::string database;              // the store's database, which a PDF must not replace
};

// The printout laid out on a page rectangle: the order's own sheets, then the settings list's.
class OrderSheets {
public:
    OrderSheets(const OrderPrintout& printout, const PrintRect& page);
    int Count() const { return m_orderSheets + m_listSheets; }
    // Draws sheet (from 1).
    void Draw(PrintDC& dc, int sheet) const;

private:
    void DrawOrder(PrintDC& dc, int sheet) const;
    const OrderPrintout& m_printout;
    PrintRect m_page;
    std::vector<std::string> m_head;                   // GBK lines below the title
    std::vector<std::string> m_events;                 // GBK lines of the events block
    std::vector<std::vector<std::string>> m_changes;   // name, unit, old, new (GBK)
    std::vector<DWORD> m_widths;
    LONG m_firstRows = 0, m_laterRows = 0;
    int m_orderSheets = 0;
    std::vector<std::string> m_list;                   // the proposal's settings list
    std::vector<DWORD> m_listIndex;
    int m_listSheets = 0;
    PrintTime m_time;
};

// The printout's title: "定值单 NUMBER STATION RECORDER" (UTF-8).
std::string OrderTitle(const order::Order& order);

// Draws every sheet onto printer; the sheets drawn, -1 when the printer failed.
int PrintOrder(const OrderPrintout& printout, QPrinter& printer);
// Writes the printout to a PDF file on A4 (fonts embedded, the title the order's number and
// recorder), replacing path only once the PDF is whole. Returns the sheets, -1 on failure
// with error (UTF-8).
int PrintOrderPdf(const OrderPrintout& printout, const std::string& path, std::string* error = nullptr);

}  // namespace qb3fdz::printing
