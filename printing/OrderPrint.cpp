// The printed settings order: its sheets on the drawing interface, and its PDF.
#include "printing/OrderPrint.h"

#include <QPainter>
#include <QPrinter>

#include <algorithm>

#include <qb3fdz/criteria.h>
#include <qb3fdz/fdzfile.h>
#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>

#include "printing/PainterDC.h"
#include "printing/PrintJob.h"
#include "printing/core/layout.h"
#include "ui/Settings.h"

namespace qb3fdz::printing {

namespace {

// With kGap, used both to count the rows that fit and to draw, so a change here moves both
// together.
constexpr LONG kLine = 50;          // one line of the head and of the events block
constexpr LONG kGap = 30;           // between the blocks
constexpr LONG kFooter = 80;        // kept free at the bottom for the sheet's footer

// Literals and order fields are UTF-8 but PrintDC takes GBK, so each line is converted once it is
// put together.
std::string Gbk(const std::string& utf8) { return Utf8ToGbk(utf8); }

// "2027-01-04T19:00:05Z" as "2027-01-04 19:00:05 UTC".
std::string TimeText(const std::string& utc) {
    std::string t = utc;
    // A string of another form comes back unchanged, so an unexpected time is still printed.
    // Testing the length first keeps t[10] and t[19] in range.
    if (t.size() == 20 && t[10] == 'T' && t[19] == 'Z') t = t.substr(0, 10) + " " + t.substr(11, 8) + " UTC";
    return t;
}

const char* Role(order::State s) {
    switch (s) {
    case order::State::Drafted: return "编制人";
    case order::State::Reviewed: return "审核人";
    case order::State::Approved: return "批准人";
    case order::State::Executed: return "执行人";
    case order::State::Void: return "作废人";
    }
    return "";
}

}  // namespace

// Lays out the whole printout at once, so that Count() is known before the first sheet is drawn.
// Only a reference to printout is kept: it and its order, which must not be null, have to outlive
// this object.
OrderSheets::OrderSheets(const OrderPrintout& printout, const PrintRect& page) : m_printout(printout), m_page(page) {
    const order::Order& o = *printout.order;
    m_time = LocalPrintTime();
    m_head = {
        Gbk("厂站：" + o.recorder.station),
        Gbk("录波器：" + o.recorder.recorder),
        Gbk("原因：" + o.reason),
        Gbk(std::string("状态：") + order::StateChineseName(o.Current()) + "（" + order::StateName(o.Current()) + "）"),
    };
    for (const order::Event& e : o.events) {
        std::string line = std::string(Role(e.state)) + "：" + e.user + "@" + e.host + "  " + TimeText(e.time);
        if (!e.comment.empty()) line += "  意见：" + e.comment;
        m_events.push_back(Gbk(line));
    }
    if (const order::Event* executed = o.Reached(order::State::Executed)) {
        // A negative version means that the execution has no entry in the change history, so no
        // hash is printed either.
        if (executed->version >= 0) {
            m_events.push_back(Gbk("执行版本：第 " + std::to_string(executed->version) + " 版（定值修改记录）"));
            m_events.push_back("SHA-256: " + executed->versionHash);
        } else {
            m_events.push_back(Gbk("执行版本：未记入定值修改记录"));
        }
    }
    if (printout.before && printout.proposal) {
        for (const CriterionDifference& d : CompareCriteria(*printout.before, *printout.proposal))
            m_changes.push_back({d.name, d.unit, FormatState(d.a), FormatState(d.b)});
    }
    // The weights add up to 100 and so read as percentages: on a page 1700 wide they become 748,
    // 136, 408 and 408.
    std::vector<DWORD> weights = {44, 8, 24, 24};
    ScaleColumnWidths(weights, page.right - page.left);
    m_widths = weights;

    // Sheet 1: the title, the head, the events, then as many rows of the table as fit; later
    // sheets continue the table.
    const LONG height = page.top - page.bottom;
    // Has to add up the blocks that DrawOrder puts on sheet 1. With four head lines and two event
    // lines that is kTitleSpace + 200 + 30 + 100 + 30 + 50; a block added there but not here would
    // push the table into the footer.
    const LONG above = kTitleSpace + kLine * LONG(m_head.size()) + kGap + kLine * LONG(m_events.size()) + kGap +
                       kLine /* the table's caption */;
    // The 1 taken off is the table's title row. A long events block can leave 0 rows, and the
    // table then starts on sheet 2.
    m_firstRows = std::max<LONG>(0, (height - above - kFooter) / kTableRow - 1);
    // At least one row, because the sheet count below divides by it.
    m_laterRows = std::max<LONG>(1, (height - kTitleSpace - kFooter) / kTableRow - 1);
    const LONG rest = std::max<LONG>(0, LONG(m_changes.size()) - m_firstRows);
    // Rounds up: with 50 changes, 20 rows on the first sheet and 25 on later ones, 30 remain and
    // the order takes 1 + 1 + 1 = 3 sheets.
    m_orderSheets = 1 + int(rest / m_laterRows + (rest % m_laterRows ? 1 : 0));

    if (printout.proposal) {
        m_list = BuildSettingsList(*printout.proposal);
        m_listIndex = PaginateList(m_list, page);
        // The index holds the first line of each sheet and then the line count, so {0, 90, 150}
        // means two sheets. It is empty when the page is too short for a line.
        m_listSheets = m_listIndex.size() < 2 ? 0 : int(m_listIndex.size() - 1);
    }
}

void OrderSheets::Draw(PrintDC& dc, int sheet) const {
    if (sheet <= m_orderSheets) {
        DrawOrder(dc, sheet);
        return;
    }
    ListSheetTexts texts;
    texts.organisation = ui::OrganisationName();
    texts.title = Gbk("定值单 " + m_printout.order->number + " 建议定值  ") +
                  ListTitle(Gbk(m_printout.order->recorder.station), Gbk(m_printout.order->recorder.recorder));
    texts.time = m_time;
    // The list counts from 1 again: after two order sheets, sheet 3 is list sheet 1, and the
    // list's own page mark shows that number.
    DrawListSheet(dc, m_page, m_list, m_listIndex, sheet - m_orderSheets, texts);
}

void OrderSheets::DrawOrder(PrintDC& dc, int sheet) const {
    const order::Order& o = *m_printout.order;
    const LONG left = m_page.left, right = m_page.right;
    LONG y = m_page.top;
    dc.SelectFont(kTitleFont);
    dc.FitTextOut((left + right) / 2, y, Gbk("定值单 " + o.number + (sheet > 1 ? "［续］" : "")),
                  ALIGN_CENTER | ALIGN_TOP, right - left);
    y -= kTitleSpace + 20;
    std::size_t first = 0, count = std::size_t(m_firstRows);
    if (sheet == 1) {
        dc.SelectFont(kBodyFont);
        for (const std::string& line : m_head) {
            dc.FitTextOut(left, y, line, ALIGN_LEFT | ALIGN_TOP, right - left);
            y -= kLine;
        }
        y -= kGap;
        for (const std::string& line : m_events) {
            dc.FitTextOut(left, y, line, ALIGN_LEFT | ALIGN_TOP, right - left);
            y -= kLine;
        }
        y -= kGap;
        dc.FitTextOut(left, y,
                      m_changes.empty() ? Gbk("修改的定值：无（建议定值与原定值相同）")
                                        : Gbk("修改的定值：共 " + std::to_string(m_changes.size()) + " 项"),
                      ALIGN_LEFT | ALIGN_TOP, right - left);
        y -= kLine;
    } else {
        // With 20 rows on the first sheet and 25 on later ones, sheet 3 starts at row 20 + 1 * 25
        // = 45, counted from 0.
        first = std::size_t(m_firstRows) + std::size_t(sheet - 2) * std::size_t(m_laterRows);
        count = std::size_t(m_laterRows);
    }
    const std::size_t last = std::min(m_changes.size(), first + count);
    PrintRect drawn{left, y, right, y};
    if (first < last) {
        const std::vector<std::vector<std::string>> rows(m_changes.begin() + long(first), m_changes.begin() + long(last));
        const std::vector<std::string> titles = {GBK("定值名称"), GBK("单位"), GBK("原定值"), GBK("新定值")};
        PrintRect table{left, y, right, y - kTableRow * LONG(rows.size() + 1)};
        // DrawTableBody pages with one row count for all sheets, which does not suit a first sheet
        // that holds fewer. It gets just this sheet's rows and is told that they are sheet 1.
        drawn = DrawTableBody(dc, table, LONG(rows.size()), m_widths, titles, rows, 1);
    }
    (void)drawn;
    dc.SelectFont(kBodyFont);
    const PrintTime& t = m_time;
    // The title step above drops 20 more than the constructor counts, so a full table can end 60
    // above the bottom, exactly where this text begins.
    const LONG footerY = m_page.bottom + kFooter - 20;
    dc.TextOut(left, footerY,
               Format(GBK("定值单 %s  打印于 %04d-%02d-%02d %02d:%02d:%02d").c_str(), o.number.c_str(), t.year, t.month,
                      t.day, t.hour, t.minute, t.second),
               ALIGN_LEFT | ALIGN_TOP);
    dc.TextOut(right, footerY, Format(GBK("第%d页[共%d页]").c_str(), sheet, Count()), ALIGN_RIGHT | ALIGN_TOP);
}

std::string OrderTitle(const order::Order& o) {
    return "定值单 " + o.number + " " + o.recorder.station + " " + o.recorder.recorder;
}

int PrintOrder(const OrderPrintout& printout, QPrinter& printer) {
    const DeviceMetrics metrics = PrinterMetrics(printer);
    const OrderSheets sheets(printout, PageRect(metrics));
    QPainter painter;
    if (!painter.begin(&printer)) return -1;
    PainterDC dc(painter, metrics, printer.logicalDpiX(), printer.logicalDpiY());
    for (int sheet = 1; sheet <= sheets.Count(); ++sheet) {
        // begin() has already opened the first page, so only later sheets ask for a new one.
        if (sheet > 1 && !printer.newPage()) {
            printer.abort();
            painter.end();
            return -1;
        }
        painter.save();
        sheets.Draw(dc, sheet);
        painter.restore();
    }
    if (!painter.end()) return -1;
    return sheets.Count();
}

int PrintOrderPdf(const OrderPrintout& printout, const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return -1;
    };
    const order::Order& o = *printout.order;
    // A PDF over the settings file, its configuration or its history would destroy what it prints.
    if (platform::IsSameFile(path, o.file) || platform::IsSameFile(path, ConfigPathFor(o.file)))
        return fail("the PDF file is the order's settings file or its configuration");
    // SQLite keeps its write-ahead log and shared memory in these companions of the database. An
    // empty database name skips the test, which would otherwise compare path with a bare "-wal".
    for (const char* companion : {"", "-wal", "-shm"})
        if (!printout.database.empty() && platform::IsSameFile(path, printout.database + companion))
            return fail("the PDF file is the order store's database");
    struct Job : PdfDrawing {
        const OrderPrintout& printout;
        explicit Job(const OrderPrintout& p) : printout(p) {}
        int Draw(QPrinter& printer) override {
            // Set before PrintOrder starts the painter, because Qt refuses to change the name of
            // an active printer.
            printer.setDocName(QString::fromStdString(OrderTitle(*printout.order)));
            return PrintOrder(printout, printer);
        }
    } job(printout);
    return WritePdf(path, job, error);
}

}  // namespace qb3fdz::printing
