// The settings list: headings and "name：value" items summarising a settings record,
// the text that the all-contents printout lays out in two columns.
#pragma once

#include <qb3fdz/export.h>

#include <string>
#include <vector>

class CQB3FDZFile;

namespace qb3fdz {

struct PrintTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
QB3FDZ_EXPORT PrintTime LocalPrintTime();

// GBK lines; a line beginning with '@' and a digit is a heading of that style.
// Empty when the file has no bound record.
QB3FDZ_EXPORT std::vector<std::string> BuildSettingsList(CQB3FDZFile& file);

}  // namespace qb3fdz
