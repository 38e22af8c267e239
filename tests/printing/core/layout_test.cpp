// Geometry of the printouts on a recording device: page rectangle, table layout and sheets,
// settings-list pagination and drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <qb3fdz/text.h>

#include "support/print_recorder.h"
#include "printing/core/layout.h"

namespace {

using namespace qb3fdz::printing;
using qb3fdz::test::A4WithMargin;
using qb3fdz::test::DrawCall;
using qb3fdz::test::RecordingDC;

struct PageCase {
    const char* name;
    DeviceMetrics metrics;
    PrintRect expected;
};

TEST(PageRect, KeepsTwentyMillimetresOrTheDevicesWiderMargin) {
    DeviceMetrics lopsided;   // 5 mm left and top, 30 mm right, 22 mm bottom
    lopsided.physicalWidth = 2100;
    lopsided.physicalHeight = 2970;
    lopsided.offsetX = 50;
    lopsided.offsetY = 50;
    lopsided.printableWidth = 2100 - 50 - 300;
    lopsided.printableHeight = 2970 - 50 - 220;
    const PageCase cases[] = {
        // 170 x 257 mm centred on the paper: 15 mm inside the printable area on each side.
        {"A4, 5 mm", A4WithMargin(50), {150, -150, 1850, -2720}},
        // The device's 25 mm is kept: the rectangle is the whole printable area.
        {"A4, 25 mm", A4WithMargin(250), {0, 0, 1600, -2470}},
        {"A4, none", A4WithMargin(0), {200, -200, 1900, -2770}},
        {"A4, exactly 20 mm", A4WithMargin(200), {0, 0, 1700, -2570}},
        {"lopsided", lopsided, {150, -150, 1750, -2700}},
    };
    for (const PageCase& c : cases) {
        const PrintRect r = PageRect(c.metrics);
        EXPECT_EQ(r.left, c.expected.left) << c.name;
        EXPECT_EQ(r.top, c.expected.top) << c.name;
        EXPECT_EQ(r.right, c.expected.right) << c.name;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
    }
    const PrintRect a4 = PageRect(A4WithMargin(50));
    EXPECT_EQ(a4.right - a4.left, 1700);
    EXPECT_EQ(a4.top - a4.bottom, 2570);
    EXPECT_EQ(TableRowsPerPage(a4), 48);   // (2570 - 170) / 50
}

TEST(TableLayout, TooShortOrTooNarrowPagesHoldNoRow) {
    EXPECT_EQ(TableRowsPerPage({0, 0, 1000, -219}), 0);   // 17 mm + 4.9 mm
    EXPECT_EQ(TableRowsPerPage({0, 0, 1000, -220}), 1);
    EXPECT_EQ(TableRowsPerPage({0, 0, 1000, -100}), 0);   // negative height
    EXPECT_EQ(TableRowsPerPage({100, 0, 50, -2000}), 0);  // negative width
    EXPECT_EQ(TableSheetCount(49, 0), 0);
    EXPECT_EQ(TableSheetCount(0, 48), 0);
    EXPECT_EQ(TableSheetCount(48, 48), 1);
    EXPECT_EQ(TableSheetCount(49, 48), 2);
}

TEST(TableLayout, ColumnsShareTheWidthByTheirWeights) {
    std::vector<DWORD> w{8, 6};
    EXPECT_EQ(ScaleColumnWidths(w, 1700), 1700);
    EXPECT_EQ(w, (std::vector<DWORD>{971, 729}));   // 971.43 and 728.57, rounded

    std::vector<DWORD> three{1, 1, 1};
    EXPECT_EQ(ScaleColumnWidths(three, 1000), 999);   // 333.33 each: the total may fall short
    EXPECT_EQ(three, (std::vector<DWORD>{333, 333, 333}));

    std::vector<DWORD> blank{0, 0};   // no text at all: equal shares, no division by zero
    EXPECT_EQ(ScaleColumnWidths(blank, 1000), 1000);
    EXPECT_EQ(blank, (std::vector<DWORD>{500, 500}));

    // Centred when narrower than the page rectangle, at its left otherwise.
    const PrintRect page{150, -150, 1850, -2720};
    const PrintRect narrow = TableRect(page, 48, 999);
    EXPECT_EQ(narrow.left, 150 + (1700 - 999) / 2);
    EXPECT_EQ(narrow.right, narrow.left + 999);
    EXPECT_EQ(narrow.top, -210);
    EXPECT_EQ(narrow.bottom, -210 - 50 * 49);
    EXPECT_EQ(TableRect(page, 48, 1700).left, 150);
}

// A 49-row table on A4 with 5 mm margins: two sheets, the second with the continuation mark,
// one row and "page 2 of 2".
TEST(TableSheets, FortyNineRowsGiveTwoSheets) {
    const PrintRect page = PageRect(A4WithMargin(50));
    const LONG perPage = TableRowsPerPage(page);
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 49; ++i) rows.push_back({qb3fdz::Format("r%d", i), "x"});
    std::vector<DWORD> widths{8, 6};
    const LONG total = ScaleColumnWidths(widths, page.right - page.left);
    const PrintRect table = TableRect(page, perPage, total);
    ASSERT_EQ(TableSheetCount(49, perPage), 2);
    const std::vector<std::string> titles{GBK("整定项目"), GBK("整定值")};
    const qb3fdz::PrintTime t{2024, 3, 5, 7, 8, 9};

    RecordingDC first;
    DrawTableTitle(first, page, table, "T", 1);
    PrintRect drawn = DrawTableBody(first, table, perPage, widths, titles, rows, 1);
    DrawTableFooter(first, drawn, t, 1, 2);
    EXPECT_TRUE(first.TextsWith("续表").empty());
    EXPECT_EQ(drawn.bottom, table.bottom);             // a full sheet fills the table
    EXPECT_EQ(first.Texts("r47").size(), 1u);
    EXPECT_TRUE(first.Texts("r48").empty());
    EXPECT_EQ(first.Texts("第1页[共2页]").size(), 1u);

    RecordingDC second;
    DrawTableTitle(second, page, table, "T", 2);
    drawn = DrawTableBody(second, table, perPage, widths, titles, rows, 2);
    DrawTableFooter(second, drawn, t, 2, 2);

    const auto mark = second.Texts("[续表1]");
    ASSERT_EQ(mark.size(), 1u);
    EXPECT_EQ(mark[0].x1, table.right);
    EXPECT_EQ(mark[0].y1, table.top + 10);
    EXPECT_EQ(mark[0].align, ALIGN_RIGHT | ALIGN_BOTTOM);
    EXPECT_EQ(mark[0].font.height, 36);

    // One row: header and row, the frame around both.
    EXPECT_EQ(drawn.top, table.top);
    EXPECT_EQ(drawn.bottom, table.top - 100);
    const auto rects = second.Of(DrawCall::Rect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].pen, 2);
    EXPECT_EQ(rects[0].x1, table.left);
    EXPECT_EQ(rects[0].y2, table.top - 100);
    const auto row = second.Texts("r48");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].y1, table.top - 50 - 7);
    EXPECT_EQ(row[0].x1, table.left + LONG(widths[0]) / 2);
    EXPECT_EQ(row[0].align, ALIGN_CENTER | ALIGN_TOP);
    EXPECT_EQ(row[0].maxWidth, LONG(widths[0]) - 10);   // kept 0.5 mm off the column's rules
    EXPECT_EQ(second.Texts("x")[0].maxWidth, LONG(widths[1]) - 10);
    EXPECT_EQ(second.Texts("r47").size(), 0u);

    const auto page2 = second.Texts("第2页[共2页]");
    ASSERT_EQ(page2.size(), 1u);
    EXPECT_EQ(page2[0].x1, table.right);
    EXPECT_EQ(page2[0].y1, drawn.bottom - 10);
    EXPECT_EQ(page2[0].align, ALIGN_RIGHT | ALIGN_TOP);
    const auto stamp = second.Texts("TRVN打印输出[2024-03-05 07:08:09]");
    ASSERT_EQ(stamp.size(), 1u);
    EXPECT_EQ(stamp[0].x1, table.left);
    EXPECT_EQ(stamp[0].y1, drawn.bottom - 10);

    // Title: bold 5 mm, centred on the page rectangle, its top at the page top.
    const auto title = second.Texts("T");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].x1, (page.left + page.right) / 2);
    EXPECT_EQ(title[0].y1, page.top);
    EXPECT_EQ(title[0].font.height, 50);
    EXPECT_EQ(title[0].font.weight, 700);

    // Rules: the header rule (thick), a vertical rule at each column's right edge and a
    // row rule under each row (thin).
    int thinVertical = 0, thinHorizontal = 0, thick = 0;
    for (const DrawCall& c : second.Of(DrawCall::Line)) {
        if (c.pen == 2) {
            ++thick;
            EXPECT_EQ(c.y1, table.top - 50);
        } else if (c.x1 == c.x2) {
            ++thinVertical;
            EXPECT_EQ(c.y1, table.top);
            EXPECT_EQ(c.y2, drawn.bottom);
        } else {
            ++thinHorizontal;
            EXPECT_EQ(c.y1, table.top - 100);
        }
    }
    EXPECT_EQ(thick, 1);
    EXPECT_EQ(thinVertical, 2);
    EXPECT_EQ(thinHorizontal, 1);
    const auto columnTitle = second.Texts("整定值");
    ASSERT_EQ(columnTitle.size(), 1u);
    EXPECT_EQ(columnTitle[0].x1, table.left + LONG(widths[0]) + LONG(widths[1]) / 2);
    EXPECT_EQ(columnTitle[0].y1, table.top - 7);
}

// ------------------------------------------------------------------ settings list

std::vector<std::string> Lines(std::initializer_list<const char*> utf8) {
    std::vector<std::string> out;
    for (const char* s : utf8) out.push_back(qb3fdz::Utf8ToGbk(s));
    return out;
}

// Five printed lines fit: baselines -50 ... -250 lie above the bottom at -260.
const PrintRect kFiveLines{0, 0, 1000, -260};
// Four fit: the fifth line would sit on the bottom rule at -250.
const PrintRect kFourLines{0, 0, 1000, -250};

TEST(ListPagination, HeadingsAndItemsThatWouldFallOnTheBottomRuleStartASheet) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        PrintRect page;
        std::vector<DWORD> index;
    };
    const Case cases[] = {
        {"empty list: one empty sheet", {}, kFiveLines, {0, 0}},
        // H; a b; c d; e f; then the heading: the page is full at -250.
        {"heading after full lines", Lines({"@0H", "a", "b", "c", "d", "e", "f", "@0G"}), kFourLines,
         {0, 7, 8}},
        // H; a b; c d; e | then the heading moves down a line onto the rule.
        {"heading after an odd item", Lines({"@0H", "a", "b", "c", "d", "e", "@2G", "g"}), kFourLines,
         {0, 6, 8}},
        // H; a b; c d; e f; the item g would fall on the rule.
        {"item on the bottom rule", Lines({"@0H", "a", "b", "c", "d", "e", "f", "g"}), kFourLines,
         {0, 7, 8}},
        // Everything fits in five lines: H; a b; c |; G; g.
        {"odd items before a heading", Lines({"@0H", "a", "b", "c", "@2G", "g"}), kFiveLines, {0, 6}},
        // 21 items in two columns: 11 lines at 4 a sheet.
        {"items only", std::vector<std::string>(21, "x"), kFourLines, {0, 8, 16, 21}},
    };
    for (const Case& c : cases) EXPECT_EQ(PaginateList(c.lines, c.page), c.index) << c.name;
    // A page that cannot hold one line has no sheet, rather than one per line.
    EXPECT_TRUE(PaginateList(Lines({"a", "b"}), {0, 0, 1000, -50}).empty());
}

TEST(ListSheet, TwoColumnsUnderHeaderAndAboveFooter) {
    const std::vector<std::string> lines =
        Lines({"@0·控制参数", "a", "b", "c", "@2    1. 通道", "d", "@0 ·第二页"});
    const PrintRect page{0, 0, 1000, -300};
    const std::vector<DWORD> index = PaginateList(lines, page);
    ASSERT_EQ(index, (std::vector<DWORD>{0, 6, 7}));   // the last heading would fall at -300
    ListSheetTexts texts{GBK("单位"), ListTitle(GBK("1#电站"), GBK("1#录波器")), {2024, 1, 2, 3, 4, 5}};

    RecordingDC dc;
    DrawListSheet(dc, page, lines, index, 1, texts);

    // Header and footer: rules at the page's top and bottom, texts 0.5 mm off them.
    const auto org = dc.Texts("单位");
    ASSERT_EQ(org.size(), 1u);
    EXPECT_EQ(org[0].y1, 5);
    EXPECT_EQ(org[0].align, ALIGN_LEFT | ALIGN_BOTTOM);
    EXPECT_EQ(org[0].font.height, 32);
    const auto title = dc.Texts("1#电站1#录波器 — 定值清单");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].x1, 1000);
    EXPECT_EQ(title[0].align, ALIGN_RIGHT | ALIGN_BOTTOM);
    const auto time = dc.Texts("2024-01-02 03:04:05");
    ASSERT_EQ(time.size(), 1u);
    EXPECT_EQ(time[0].y1, -305);
    EXPECT_EQ(time[0].align, ALIGN_LEFT | ALIGN_TOP);
    const auto number = dc.Texts("1/2");
    ASSERT_EQ(number.size(), 1u);
    EXPECT_EQ(number[0].x1, 1000);

    // Headings without their codes, in their styles, each with a rule 0.5 mm under the
    // line before it.
    const auto h0 = dc.Texts("·控制参数");
    ASSERT_EQ(h0.size(), 1u);
    EXPECT_EQ(h0[0].x1, 0);
    EXPECT_EQ(h0[0].y1, -50);
    EXPECT_EQ(h0[0].font.weight, 700);
    EXPECT_EQ(h0[0].font.height, 36);
    const auto a = dc.Texts("a"), b = dc.Texts("b"), c = dc.Texts("c");
    ASSERT_EQ(a.size() + b.size() + c.size(), 3u);
    EXPECT_EQ(a[0].x1, 0);
    EXPECT_EQ(a[0].y1, -100);
    EXPECT_EQ(b[0].x1, 500);   // the right column starts at the middle rule
    EXPECT_EQ(b[0].y1, -100);
    EXPECT_EQ(c[0].x1, 0);
    EXPECT_EQ(c[0].y1, -150);
    // c is alone on its line: the heading goes to the next one.
    const auto h2 = dc.Texts("    1. 通道");
    ASSERT_EQ(h2.size(), 1u);
    EXPECT_EQ(h2[0].y1, -200);
    EXPECT_EQ(h2[0].font.weight, 400);
    const auto d = dc.Texts("d");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].y1, -250);
    EXPECT_EQ(d[0].font.height, 32);
    EXPECT_TRUE(dc.TextsWith("第二页").empty());

    std::vector<LONG> rules;   // horizontal rules other than the header and footer
    bool middle = false;
    for (const DrawCall& l : dc.Of(DrawCall::Line)) {
        EXPECT_EQ(l.pen, 1);
        if (l.x1 == l.x2) {
            middle = l.x1 == 500 && l.y1 == 0 && l.y2 == -300;
        } else if (l.y1 != 0 && l.y1 != -300) {
            EXPECT_EQ(l.x1, 0);
            EXPECT_EQ(l.x2, 1000);
            rules.push_back(l.y1);
        }
    }
    EXPECT_TRUE(middle);
    EXPECT_EQ(rules, (std::vector<LONG>{-5, -155}));

    RecordingDC next;
    DrawListSheet(next, page, lines, index, 2, texts);
    const auto h = next.Texts(" ·第二页");
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].y1, -50);
    EXPECT_EQ(next.Texts("2/2").size(), 1u);
}

}  // namespace

// Realistic long names of a station, a recorder and an organisation: no printed text overlaps
// another or leaves the printable area, and the middle rule of the list breaks behind a heading
// that runs past it.
TEST(LongNames, NoTextOverlapsAnotherOrLeavesThePrintableArea) {
    const DeviceMetrics a4 = A4WithMargin(50);
    const PrintRect page = PageRect(a4);
    const std::string station = GBK("华东电网江南500kV枢纽变电站"), recorder = GBK("第一套故障录波器");
    const std::string title = station + recorder + GBK(" - 模拟量通道定值表");
    const LONG rowsPerPage = TableRowsPerPage(page);
    std::vector<DWORD> widths(9, 10);
    const LONG total = ScaleColumnWidths(widths, page.right - page.left);
    const PrintRect table = TableRect(page, rowsPerPage, total);
    const std::vector<std::string> titles(9, GBK("非周期时间常数"));
    const std::vector<std::vector<std::string>> rows(rowsPerPage + 1,
                                                     std::vector<std::string>(9, GBK("57.735(V)")));
    for (const std::string& t : {title, title + title}) {
        for (int sheet : {1, 2}) {
            RecordingDC dc(a4);
            DrawTableTitle(dc, page, table, t, sheet);
            const PrintRect drawn = DrawTableBody(dc, table, rowsPerPage, widths, titles, rows, sheet);
            DrawTableFooter(dc, drawn, {2024, 1, 2, 3, 4, 5}, sheet, 2);
            EXPECT_EQ(dc.Overlaps(), std::vector<std::string>{}) << "sheet " << sheet;
            EXPECT_EQ(dc.Outside(), std::vector<std::string>{}) << "sheet " << sheet;
        }
    }

    const std::vector<std::string> lines = Lines({
        "@0·华东电网江南500kV枢纽变电站第一套故障录波器 模拟量通道定值与开关量通道定值一览",
        " 1: 华东电网江南500kV枢纽变电站Ⅰ母线电压互感器Ua 突变量 = 2.887(V)",
        " 2: 华东电网江南500kV枢纽变电站Ⅰ母线电压互感器Ub 突变量 = 2.887(V)",
        "@2    1. 短的标题",
        " 3: Uc",
    });
    const std::vector<DWORD> index = PaginateList(lines, page);
    ListSheetTexts texts{GBK("国网华东电力调度控制中心继电保护处故障录波分析组"), ListTitle(station, recorder),
                         {2024, 1, 2, 3, 4, 5}};
    RecordingDC dc(a4);
    DrawListSheet(dc, page, lines, index, 1, texts);
    EXPECT_EQ(dc.Overlaps(), std::vector<std::string>{});
    EXPECT_EQ(dc.Outside(), std::vector<std::string>{});
    const LONG mid = (page.left + page.right) / 2;
    int middleSegments = 0;
    for (const DrawCall& l : dc.Of(DrawCall::Line)) {
        if (l.x1 != mid || l.x2 != mid) continue;
        ++middleSegments;
        for (const DrawCall& t : dc.Of(DrawCall::Text)) {
            const PrintRect b = dc.Box(t);
            if (b.left < mid && mid < b.right)
                EXPECT_FALSE(l.y2 < b.top && b.bottom < l.y1) << "the middle rule runs through " << t.Utf8();
        }
    }
    EXPECT_EQ(middleSegments, 2);   // broken once, behind the long heading
    // The short heading keeps its place and the rule behind it.
    const auto shortHeading = dc.Texts("    1. 短的标题");
    ASSERT_EQ(shortHeading.size(), 1u);
    EXPECT_EQ(shortHeading[0].x1, page.left);
}
