// The geometry of the printouts, free of any window system: the page rectangle, the table
// layout and its sheets, the two-column settings list and its sheets. All positions are in
// 0.1 mm with y pointing up, relative to the printable area's top-left corner.
#pragma once

#include <qb3fdz/export.h>

#include <string>
#include <vector>

#include <qb3fdz/platform.h>
#include <qb3fdz/settings_list.h>

#include "printing/core/PrintDC.h"

namespace qb3fdz::printing {

constexpr LONG kPaperMargin = 200;    // wanted distance of the printout from each paper edge
constexpr LONG kTableRow = 50;        // one table row, and one line of the settings list
constexpr LONG kTitleAndFooter = 170; // what a table sheet keeps free for title and footer
constexpr LONG kTitleSpace = 60;      // page top to table top

// Fonts of the printouts (character heights in 0.1 mm).
constexpr FontSpec kTitleFont{50, 700};
constexpr FontSpec kBodyFont{36, 400};
constexpr FontSpec kListHeaderFont{32, 400};
constexpr FontSpec kListItemFont{32, 400};
// Heading styles 0, 1 and 2 of the settings list; any other code falls back to the item font.
FontSpec ListHeadingFont(int style);

// The page rectangle: 20 mm from each paper edge, or the device's own unprintable margin
// where that is wider.
QB3FDZ_INTERNAL_EXPORT PrintRect PageRect(const DeviceMetrics& metrics);

// Table rows that fit a sheet of the page rectangle; 0 when not even one fits.
QB3FDZ_INTERNAL_EXPORT LONG TableRowsPerPage(const PrintRect& page);
// Turns width weights into widths that share the width in proportion; returns the total.
// Weights that sum to 0 share the width equally.
QB3FDZ_INTERNAL_EXPORT LONG ScaleColumnWidths(std::vector<DWORD>& weights, LONG width);
// The full-sheet table rectangle, centred in the page rectangle when narrower.
QB3FDZ_INTERNAL_EXPORT PrintRect TableRect(const PrintRect& page, LONG rowsPerPage, LONG totalWidth);
// Sheets for rowCount rows; 0 when there are no rows or a sheet holds none.
QB3FDZ_INTERNAL_EXPORT int TableSheetCount(LONG rowCount, LONG rowsPerPage);

// Drawing of one table sheet (sheet counts from 1).
QB3FDZ_INTERNAL_EXPORT void DrawTableTitle(PrintDC& dc, const PrintRect& page, const PrintRect& table,
                    const std::string& title, int sheet);
// Draws the sheet's part of the table; returns the rectangle drawn.
QB3FDZ_INTERNAL_EXPORT PrintRect DrawTableBody(PrintDC& dc, const PrintRect& table, LONG rowsPerPage,
                        const std::vector<DWORD>& widths, const std::vector<std::string>& titles,
                        const std::vector<std::vector<std::string>>& rows, int sheet);
QB3FDZ_INTERNAL_EXPORT void DrawTableFooter(PrintDC& dc, const PrintRect& drawn, const PrintTime& time, int sheet,
                     int sheetCount);

// A settings-list line that is a heading ('@' and a digit), and its style digit.
bool IsListHeading(const std::string& line);
// The sheet index of the settings list: the first line of every sheet, then the line count.
// A list without lines gives one empty sheet; a page that cannot hold a single line gives
// an empty index (no sheet at all).
QB3FDZ_INTERNAL_EXPORT std::vector<DWORD> PaginateList(const std::vector<std::string>& lines, const PrintRect& page);

struct ListSheetTexts {
    std::string organisation;   // GBK, left of the header
    std::string title;          // GBK, right of the header
    PrintTime time;
};
// "%s%s — 定值清单" with the configuration head's station and recorder names (GBK).
QB3FDZ_INTERNAL_EXPORT std::string ListTitle(const std::string& station, const std::string& recorder);
// Draws sheet (from 1) of the settings list paginated by index.
QB3FDZ_INTERNAL_EXPORT void DrawListSheet(PrintDC& dc, const PrintRect& page, const std::vector<std::string>& lines,
                   const std::vector<DWORD>& index, int sheet, const ListSheetTexts& texts);

}  // namespace qb3fdz::printing
