// Geometry and drawing of the table printout and of the settings list.
#include "printing/core/layout.h"

#include <algorithm>
#include <cstdint>

#include <qb3fdz/text.h>

namespace qb3fdz::printing {

namespace {
constexpr LONG kListLine = 50;      // one printed line of the settings list
constexpr LONG kRuleOffset = 45;    // a heading's rule sits 0.5 mm under the previous line
constexpr LONG kTextGap = 7;        // text top below a table rule
constexpr LONG kCellPadding = 5;    // a cell's text keeps this far from the column's rules
constexpr LONG kTextSpacing = 20;   // texts that share a line keep 2 mm apart
constexpr LONG kColumnGap = 10;     // a left-column text keeps 1 mm off the middle rule

// Two texts on one line, one left-aligned at left and one right-aligned at right, in the font
// selected: as they are when they keep apart, otherwise each condensed to its share of the
// room so that neither runs into the other.
void DrawTextPair(PrintDC& dc, const FontSpec& font, LONG left, LONG right, LONG y, UINT vertical,
                  const std::string& leftText, const std::string& rightText) {
    const LONG leftWidth = dc.TextWidth(leftText, font), rightWidth = dc.TextWidth(rightText, font);
    const LONG room = std::max<LONG>(0, right - left - kTextSpacing);
    if (leftWidth + rightWidth <= room) {
        dc.TextOut(left, y, leftText, ALIGN_LEFT | vertical);
        dc.TextOut(right, y, rightText, ALIGN_RIGHT | vertical);
        return;
    }
    const LONG leftRoom = static_cast<LONG>(std::int64_t(room) * leftWidth / (leftWidth + rightWidth));
    dc.FitTextOut(left, y, leftText, ALIGN_LEFT | vertical, leftRoom);
    dc.FitTextOut(right, y, rightText, ALIGN_RIGHT | vertical, room - leftRoom);
}
}  // namespace

FontSpec ListHeadingFont(int style) {
    switch (style) {
    case 0: return {36, 700};
    case 1: return {32, 700};
    case 2: return {32, 400};
    default: return kListItemFont;
    }
}

PrintRect PageRect(const DeviceMetrics& m) {
    // Margins that the device itself cannot print count towards the 20 mm.
    const LONG rightMargin = m.physicalWidth - m.printableWidth - m.offsetX;
    const LONG bottomMargin = m.physicalHeight - m.printableHeight - m.offsetY;
    PrintRect r;
    r.left = std::max<LONG>(0, kPaperMargin - m.offsetX);
    r.top = -std::max<LONG>(0, kPaperMargin - m.offsetY);
    r.right = m.printableWidth - std::max<LONG>(0, kPaperMargin - rightMargin);
    r.bottom = -(m.printableHeight - std::max<LONG>(0, kPaperMargin - bottomMargin));
    return r;
}

LONG TableRowsPerPage(const PrintRect& page) {
    const std::int64_t width = std::int64_t(page.right) - page.left;
    const std::int64_t height = std::int64_t(page.top) - page.bottom - kTitleAndFooter;
    if (width < 0 || height < 0) return 0;
    return static_cast<LONG>(height / kTableRow);
}

LONG ScaleColumnWidths(std::vector<DWORD>& weights, LONG width) {
    if (weights.empty()) return 0;
    if (width < 0) width = 0;
    double sum = 0;
    for (DWORD w : weights) sum += w;
    LONG total = 0;
    for (DWORD& w : weights) {
        // Columns without any text would divide by zero: they share the width equally.
        const double share = sum > 0 ? w / sum : 1.0 / static_cast<double>(weights.size());
        w = static_cast<DWORD>(share * width + 0.5);
        total += static_cast<LONG>(w);
    }
    return total;
}

PrintRect TableRect(const PrintRect& page, LONG rowsPerPage, LONG totalWidth) {
    const LONG width = page.right - page.left;
    PrintRect t;
    t.top = page.top - kTitleSpace;
    t.bottom = t.top - kTableRow * (rowsPerPage + 1);
    t.left = width > totalWidth ? page.left + (width - totalWidth) / 2 : page.left;
    t.right = t.left + totalWidth;
    return t;
}

int TableSheetCount(LONG rowCount, LONG rowsPerPage) {
    if (rowCount <= 0 || rowsPerPage <= 0) return 0;
    return static_cast<int>(rowCount / rowsPerPage + (rowCount % rowsPerPage ? 1 : 0));
}

void DrawTableTitle(PrintDC& dc, const PrintRect& page, const PrintRect& table,
                    const std::string& title, int sheet) {
    const std::string mark = sheet > 1 ? Format(GBK("[续表%d]").c_str(), sheet - 1) : std::string();
    // The title stays on the paper and, from the second sheet on, clear of the continuation
    // mark, which shares its height.
    LONG right = page.right;
    if (sheet > 1) right = std::min(right, table.right - dc.TextWidth(mark, kBodyFont) - kTextSpacing);
    const LONG centre = (page.left + page.right) / 2;
    const LONG width = dc.TextWidth(title, kTitleFont);
    dc.SelectFont(kTitleFont);
    if (centre - width / 2 >= page.left && centre - width / 2 + width <= right) {
        dc.TextOut(centre, page.top, title, ALIGN_CENTER | ALIGN_TOP);
    } else {
        // Centred in the room there is, condensed when it is wider.
        dc.FitTextOut((page.left + right) / 2, page.top, title, ALIGN_CENTER | ALIGN_TOP,
                      std::max<LONG>(1, right - page.left));
    }
    if (sheet > 1) {
        dc.SelectFont(kBodyFont);
        dc.TextOut(table.right, table.top + 10, mark, ALIGN_RIGHT | ALIGN_BOTTOM);
    }
}

PrintRect DrawTableBody(PrintDC& dc, const PrintRect& table, LONG rowsPerPage,
                        const std::vector<DWORD>& widths, const std::vector<std::string>& titles,
                        const std::vector<std::vector<std::string>>& rows, int sheet) {
    const std::size_t rowCount = rows.size();
    std::size_t first = 0, last = 0;
    if (sheet >= 1 && rowsPerPage > 0) {
        first = std::min(rowCount, std::size_t(sheet - 1) * std::size_t(rowsPerPage));
        last = std::min(first + std::size_t(rowsPerPage), rowCount);
    }
    const LONG n = static_cast<LONG>(last - first);

    PrintRect drawn = table;
    drawn.bottom = table.top - kTableRow * (n + 1);

    dc.SelectFont(kBodyFont);
    dc.SetPen(2);
    dc.Rectangle(drawn);
    dc.Line(table.left, table.top - kTableRow, table.right, table.top - kTableRow);

    dc.SetPen(0);
    static const std::string kEmpty;
    LONG x = table.left;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        const LONG x0 = x;
        x += static_cast<LONG>(widths[c]);
        dc.Line(x, table.top, x, drawn.bottom);
        dc.FitTextOut((x0 + x) / 2, table.top - kTextGap, c < titles.size() ? titles[c] : kEmpty,
                      ALIGN_CENTER | ALIGN_TOP, x - x0 - 2 * kCellPadding);
    }

    LONG rowTop = table.top - kTableRow;
    for (std::size_t r = first; r < last; ++r, rowTop -= kTableRow) {
        dc.Line(table.left, rowTop - kTableRow, table.right, rowTop - kTableRow);
        const std::vector<std::string>& cells = rows[r];
        LONG cx = table.left;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const LONG x0 = cx;
            cx += static_cast<LONG>(widths[c]);
            // Byte-proportional widths can still be narrower than the text drawn: such a
            // text is condensed rather than run over the rules, where it would misread.
            dc.FitTextOut((x0 + cx) / 2, rowTop - kTextGap, c < cells.size() ? cells[c] : kEmpty,
                          ALIGN_CENTER | ALIGN_TOP, cx - x0 - 2 * kCellPadding);
        }
    }
    return drawn;
}

void DrawTableFooter(PrintDC& dc, const PrintRect& drawn, const PrintTime& t, int sheet,
                     int sheetCount) {
    dc.SelectFont(kBodyFont);
    DrawTextPair(dc, kBodyFont, drawn.left, drawn.right, drawn.bottom - 10, ALIGN_TOP,
                 Format(GBK("TRVN打印输出[%04d-%02d-%02d %02d:%02d:%02d]").c_str(), t.year, t.month,
                        t.day, t.hour, t.minute, t.second),
                 Format(GBK("第%d页[共%d页]").c_str(), sheet, sheetCount));
}

bool IsListHeading(const std::string& line) {
    return line.size() >= 2 && line[0] == '@' && line[1] >= '0' && line[1] <= '9';
}

std::vector<DWORD> PaginateList(const std::vector<std::string>& lines, const PrintRect& page) {
    // A page too short for one line would start a sheet at every line and still print
    // below its bottom rule.
    if (page.top - kListLine <= page.bottom) return {};

    enum class Column { None, Left, Right } column = Column::None;
    std::vector<DWORD> index{0};
    auto startSheet = [&](std::size_t i, LONG& y) {
        if (index.back() != i) index.push_back(static_cast<DWORD>(i));
        y = page.top - kListLine;
    };

    LONG y = page.top - kListLine;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (y <= page.bottom) startSheet(i, y);
        if (IsListHeading(lines[i])) {
            if (column == Column::Right) y -= kListLine;
            if (y <= page.bottom) startSheet(i, y);
            y -= kListLine;
            column = Column::None;
        } else if (column == Column::Right) {
            y -= kListLine;
            column = Column::Left;
        } else {
            column = Column::Right;
        }
    }
    index.push_back(static_cast<DWORD>(lines.size()));
    return index;
}

std::string ListTitle(const std::string& station, const std::string& recorder) {
    return Format(GBK("%s%s — 定值清单").c_str(), station.c_str(), recorder.c_str());
}

void DrawListSheet(PrintDC& dc, const PrintRect& page, const std::vector<std::string>& lines,
                   const std::vector<DWORD>& index, int sheet, const ListSheetTexts& texts) {
    if (sheet < 1 || index.size() < 2 || std::size_t(sheet) >= index.size()) return;
    const int sheetCount = static_cast<int>(index.size() - 1);
    const std::size_t first = std::min<std::size_t>(index[sheet - 1], lines.size());
    const std::size_t end = std::min<std::size_t>(index[sheet], lines.size());

    dc.SetPen(1);
    dc.SelectFont(kListHeaderFont);
    dc.Line(page.left, page.top, page.right, page.top);
    DrawTextPair(dc, kListHeaderFont, page.left, page.right, page.top + 5, ALIGN_BOTTOM, texts.organisation,
                 texts.title);

    const PrintTime& t = texts.time;
    dc.Line(page.left, page.bottom, page.right, page.bottom);
    DrawTextPair(dc, kListHeaderFont, page.left, page.right, page.bottom - 5, ALIGN_TOP,
                 Format("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second),
                 Format("%d/%d", sheet, sheetCount));

    const LONG mid = (page.left + page.right) / 2;
    const LONG width = page.right - page.left;
    // Where a heading runs past the middle, the middle rule breaks behind it: from the
    // heading's own rule down to just under its text.
    std::vector<std::pair<LONG, LONG>> breaks;   // top, bottom

    enum class Column { None, Left, Right } column = Column::None;
    LONG y = page.top - kListLine;
    LONG rule = y + kRuleOffset;
    bool itemFont = false;
    for (std::size_t i = first; i < end; ++i) {
        const std::string& line = lines[i];
        if (IsListHeading(line)) {
            if (column == Column::Right) {
                y -= kListLine;
                rule -= kListLine;
            }
            const int style = line[1] - '0';
            const FontSpec font = ListHeadingFont(style);
            const std::string text = line.substr(2);
            dc.SelectFont(font);
            itemFont = false;
            dc.FitTextOut(page.left, y, text, ALIGN_LEFT | ALIGN_BOTTOM, width);
            if (page.left + std::min(dc.TextWidth(text, font), width) > mid - kColumnGap)
                breaks.emplace_back(rule, y - 5);
            if (style <= 2) dc.Line(page.left, rule, page.right, rule);
            y -= kListLine;
            rule -= kListLine;
            column = Column::None;
            continue;
        }
        if (!itemFont) {
            dc.SelectFont(kListItemFont);
            itemFont = true;
        }
        // Items keep to their column: a long one is condensed rather than run over the rule
        // or into its neighbour.
        if (column == Column::Right) {
            dc.FitTextOut(mid, y, line, ALIGN_LEFT | ALIGN_BOTTOM, page.right - mid);
            y -= kListLine;
            rule -= kListLine;
            column = Column::Left;
        } else {
            dc.FitTextOut(page.left, y, line, ALIGN_LEFT | ALIGN_BOTTOM, mid - kColumnGap - page.left);
            column = Column::Right;
        }
    }

    LONG from = page.top;
    for (const auto& [top, bottom] : breaks) {
        if (top < from) dc.Line(mid, from, mid, top);
        from = std::min(from, bottom);
    }
    if (from > page.bottom) dc.Line(mid, from, mid, page.bottom);
}

}  // namespace qb3fdz::printing
