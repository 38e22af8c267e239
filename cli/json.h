// Text forms shared by the commands that write tables: JSON strings and CSV fields.
#pragma once

#include <string>

namespace fdz {
// A JSON string literal of UTF-8 text, quotes included; bytes that are not UTF-8 (a file name
// in another encoding) become U+FFFD.
std::string JsonString(const std::string& utf8);
// A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& utf8);
// Writes text to standard output as it is.
void Put(const std::string& text);
}  // namespace fdz
