// Texts of records and files are GBK; source literals are UTF-8 and are converted once.
#pragma once

#include <qb3fdz/export.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace qb3fdz {

// UTF-8 to GBK; characters without a GBK form become '?'.
QB3FDZ_EXPORT std::string Utf8ToGbk(std::string_view utf8);
// GBK to UTF-8; bytes that are not GBK become U+FFFD.
QB3FDZ_EXPORT std::string GbkToUtf8(std::string_view gbk);

// UTF-8 to another character set named as iconv names it ("GB18030", "ISO-8859-1", ...);
// characters without a form there become '?'. UTF-8 (or an unknown set) is returned as it is.
QB3FDZ_EXPORT std::string Utf8ToCharset(std::string_view utf8, const std::string& charset);

// The text of a fixed-width record field: the bytes up to the first NUL or the width.
QB3FDZ_EXPORT std::string FieldText(const char* field, std::size_t width);
template <std::size_t N> std::string FieldText(const char (&field)[N]) { return FieldText(field, N); }

// Stores text into a fixed-width field: at most width-1 bytes, cut at a GBK character
// boundary, then a NUL; bytes after the NUL are left as they are.
QB3FDZ_EXPORT void SetFieldText(char* field, std::size_t width, std::string_view text);
template <std::size_t N> void SetFieldText(char (&field)[N], std::string_view text) { SetFieldText(field, N, text); }

// Byte-wise comparison of two fixed-width fields within their width.
QB3FDZ_EXPORT bool FieldEquals(const char* a, const char* b, std::size_t width);

// printf into a std::string (the format and arguments are GBK bytes).
QB3FDZ_EXPORT std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qb3fdz

// GBK("中文") gives the GBK bytes of a UTF-8 literal, converted once per call site.
#define GBK(utf8_literal)                                                              \
    ([]() -> const std::string& {                                                      \
        static const std::string qb3fdz_gbk_text = ::qb3fdz::Utf8ToGbk(utf8_literal); \
        return qb3fdz_gbk_text;                                                        \
    }())
