// GBK and UTF-8 conversion (iconv) and the helpers for fixed-width record text fields.
#include <qb3fdz/text.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iconv.h>

namespace {

// One converter per direction and thread: opening a converter costs far more than a
// short conversion, and a converter keeps state, so it is not shared between threads.
struct Converter {
    iconv_t cd;
    Converter(const char* to, const char* from) : cd(::iconv_open(to, from)) {}
    ~Converter() {
        if (cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd);
    }
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
    void reset() { ::iconv(cd, nullptr, nullptr, nullptr, nullptr); }
};

Converter& ToGbk() {
    thread_local Converter c("GBK", "UTF-8");
    return c;
}
Converter& ToUtf8() {
    thread_local Converter c("UTF-8", "GBK");
    return c;
}

bool IsAscii(std::string_view s) {
    for (unsigned char ch : s)
        if (ch >= 0x80) return false;
    return true;
}

// Length of the UTF-8 sequence that starts at s[0] when it is well formed, else 1.
std::size_t Utf8SequenceLength(const unsigned char* s, std::size_t left) {
    unsigned char c = s[0];
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
    if (c >= 0xF5) n = 1;
    std::size_t have = n < left ? n : left;
    for (std::size_t i = 1; i < have; ++i)
        if ((s[i] & 0xC0) != 0x80) return 1;
    return have;   // a sequence cut at the end counts as one character
}

bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsGbkTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// Runs the converter over in; an input sequence that cannot be converted is replaced by
// replacement and skipped by skip(bytes, left) bytes.
template <class Skip>
std::string Convert(Converter& cv, std::string_view in, const char* replacement, Skip skip) {
    std::string out;
    if (!cv.ok()) {
        // Without a converter only ASCII can be carried over faithfully.
        for (unsigned char ch : in) {
            if (ch < 0x80) out += static_cast<char>(ch);
            else out += replacement;
        }
        return out;
    }
    cv.reset();
    out.resize(in.size() * 2 + 8);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    std::size_t used = 0;
    while (srcLeft > 0) {
        char* dst = out.data() + used;
        std::size_t dstLeft = out.size() - used;
        std::size_t r = ::iconv(cv.cd, &src, &srcLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL (a sequence cut at the end): replace it and go on.
        std::size_t n = skip(reinterpret_cast<const unsigned char*>(src), srcLeft);
        out.resize(used);
        out += replacement;
        used = out.size();
        out.resize(used + srcLeft * 2 + 8);
        src += n;
        srcLeft -= n;
        cv.reset();
    }
    out.resize(used);
    return out;
}

}  // namespace

namespace qb3fdz {

std::string Utf8ToGbk(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    return Convert(ToGbk(), utf8, "?", Utf8SequenceLength);
}

std::string GbkToUtf8(std::string_view gbk) {
    if (IsAscii(gbk)) return std::string(gbk);
    return Convert(ToUtf8(), gbk, "\xEF\xBF\xBD", [](const unsigned char* s, std::size_t left) -> std::size_t {
        // A well-formed pair without a mapping goes as one; otherwise one byte, so that an
        // ASCII byte after a stray lead byte survives.
        return left >= 2 && IsGbkLead(s[0]) && IsGbkTrail(s[1]) ? 2 : 1;
    });
}

std::string Utf8ToCharset(std::string_view utf8, const std::string& charset) {
    if (IsAscii(utf8) || charset.empty() || charset == "UTF-8" || charset == "utf-8" || charset == "utf8")
        return std::string(utf8);
    Converter cv(charset.c_str(), "UTF-8");
    if (!cv.ok()) return std::string(utf8);
    return Convert(cv, utf8, "?", Utf8SequenceLength);
}

std::string FieldText(const char* field, std::size_t width) {
    if (!field || width == 0) return std::string();
    const void* nul = std::memchr(field, '\0', width);
    std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : width;
    return std::string(field, n);
}

void SetFieldText(char* field, std::size_t width, std::string_view text) {
    if (!field || width == 0) return;
    std::size_t limit = width - 1;
    std::size_t n = 0;
    while (n < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[n]);
        if (c == 0) break;
        std::size_t len = IsGbkLead(c) ? 2 : 1;
        if (len == 2 && n + 1 >= text.size()) break;   // a lead byte without its second byte
        if (n + len > limit) break;
        n += len;
    }
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

bool FieldEquals(const char* a, const char* b, std::size_t width) {
    if (width == 0) return true;
    if (!a || !b) return a == b;
    return std::memcmp(a, b, width) == 0;
}

std::string Format(const char* fmt, ...) {
    if (!fmt) return std::string();
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    std::string out;
    if (n < 0) {
        va_end(ap2);
        return out;
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.assign(small, static_cast<std::size_t>(n));
    } else {
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, ap2);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(ap2);
    return out;
}

}  // namespace qb3fdz
