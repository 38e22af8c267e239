/*
 * Turns JSON text into a tree of Value nodes by recursive descent, and turns plain text back into
 * a string literal. Parse gives the text to a fresh Parser, whose methods share one cursor, pos_,
 * and the line count that moves with it. The parsing methods expect the cursor on the first byte
 * of their construct and on success leave it just past the last one. A step that fails stores its
 * reason and returns false, which its callers pass up until Document copies line and reason into
 * the error. Quote works on its own, without the parser.
 */
#include "filemodel/json.h"

#include <cstdint>
#include <unordered_set>

namespace qb3fdz::json {

// A linear scan; a value parsed as anything but an object has no members and so gives null. The
// pointer aims into members and no longer holds once that vector reallocates.
const Value* Value::Find(std::string_view name) const {
    for (const auto& m : members)
        if (m.name == name) return &m.value;
    return nullptr;
}

namespace {

// Good for one text, since neither cursor nor line is reset. The text is viewed, not copied, so it
// must outlive the parser; the tree holds its own strings.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    bool Document(Value& out, ParseError& error) {
        // substr shortens its count at the end of the text, so a text under three bytes simply
        // does not match.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        SkipSpace();
        if (!ParseValue(out, 0)) return Fail(error);
        SkipSpace();
        // One value must be the whole text: "{} 1" parses the object and is then refused here at
        // the 1.
        if (pos_ != s_.size()) {
            reason_ = "text after the end of the JSON value";
            return Fail(error);
        }
        return true;
    }

private:
    // The line reported is where the cursor stopped, which can lie below the line on which the
    // unfinished value began.
    bool Fail(ParseError& error) {
        error.line = line_;
        error.reason = reason_;
        return false;
    }
    // Keeps the pointer and no copy, so reason must outlive the parser, as a string literal does.
    bool Error(const char* reason) {
        reason_ = reason;
        return false;
    }
    bool AtEnd() const { return pos_ >= s_.size(); }
    // The end of the text reads as NUL. Callers compare with other characters, so the end and a
    // stray NUL byte both fail the match in the same way.
    char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }

    void SkipSpace() {
        while (!AtEnd()) {
            const char c = s_[pos_];
            // Lines are counted here alone, which suffices because a raw line feed inside a string
            // is refused. CRLF counts once, through its line feed.
            if (c == '\n') ++line_;
            else if (c != ' ' && c != '\t' && c != '\r') return;
            ++pos_;
        }
    }

    bool Literal(std::string_view word) {
        // "truex" passes here as true; the x is then refused by the caller, which expects a
        // separator or the end.
        if (s_.substr(pos_, word.size()) != word) return Error("unknown word (expected true, false or null)");
        pos_ += word.size();
        return true;
    }

    // Skips no space itself: callers do so first, which makes v.line the line of the value and not
    // that of the colon or comma before it. depth is the number of containers around the value.
    bool ParseValue(Value& v, int depth) {
        v.line = line_;
        if (AtEnd()) return Error("unexpected end of the text");
        switch (s_[pos_]) {
        case '{': return ParseObject(v, depth + 1);
        case '[': return ParseArray(v, depth + 1);
        case '"': v.kind = Value::Kind::String; return ParseString(v.text);
        case 't': v.kind = Value::Kind::Bool; v.boolean = true; return Literal("true");
        case 'f': v.kind = Value::Kind::Bool; v.boolean = false; return Literal("false");
        case 'n': v.kind = Value::Kind::Null; return Literal("null");
        default:
            if (s_[pos_] == '-' || (s_[pos_] >= '0' && s_[pos_] <= '9')) {
                v.kind = Value::Kind::Number;
                return ParseNumber(v.text);
            }
            return Error("unexpected character");
        }
    }

    bool ParseObject(Value& v, int depth) {
        // Bounds the recursion, and with it the stack: the outermost container has depth 1, so 64
        // nested ones pass and the 65th is refused.
        if (depth > kMaxDepth) return Error("nesting too deep");
        v.kind = Value::Kind::Object;
        v.members.reserve(12);   // a criterion of a settings table has nine
        ++pos_;   // '{'
        SkipSpace();
        // An empty object is settled before the loop, which demands a name on each round; for the
        // same reason {"a":1,} fails after its comma.
        if (Peek() == '}') {
            ++pos_;
            return true;
        }
        // The names seen, for the duplicate check: a search of the list is quadratic in a
        // large object, so past a few members they are kept in a set as well.
        constexpr std::size_t kListed = 16;
        std::unordered_set<std::string> seen;
        for (;;) {
            SkipSpace();
            if (Peek() != '"') return Error("expected a member name in quotes");
            std::string name;
            if (!ParseString(name)) return false;
            if (v.members.size() < kListed) {
                if (v.Find(name)) return Error("a member name appears twice in one object");
            } else {
                // At the seventeenth name the set is still empty, so the sixteen listed names go
                // in first. From then on each name enters the set as it is tested, which keeps the
                // set in step with members.
                if (seen.empty())
                    for (const Value::Member& m : v.members) seen.insert(m.name);
                if (!seen.insert(name).second) return Error("a member name appears twice in one object");
            }
            SkipSpace();
            if (Peek() != ':') return Error("expected ':' after a member name");
            ++pos_;
            SkipSpace();
            // Parsed in place: a value moved into the list would move its whole subtree.
            Value::Member& member = v.members.emplace_back();
            member.name = std::move(name);
            // The reference stays good during this call: nested values go into lists of
            // member.value, and v.members does not grow until the next round.
            if (!ParseValue(member.value, depth)) return false;
            SkipSpace();
            if (Peek() == ',') {
                ++pos_;
                continue;
            }
            if (Peek() == '}') {
                ++pos_;
                return true;
            }
            return Error("expected ',' or '}' in an object");
        }
    }

    bool ParseArray(Value& v, int depth) {
        if (depth > kMaxDepth) return Error("nesting too deep");
        v.kind = Value::Kind::Array;
        ++pos_;   // '['
        SkipSpace();
        if (Peek() == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            SkipSpace();
            // A comma must be followed by an element: in [1,] this call meets the ']' and refuses
            // it as an unexpected character.
            if (!ParseValue(v.items.emplace_back(), depth)) return false;
            SkipSpace();
            if (Peek() == ',') {
                ++pos_;
                continue;
            }
            if (Peek() == ']') {
                ++pos_;
                return true;
            }
            return Error("expected ',' or ']' in an array");
        }
    }

    static bool Digit(char c) { return c >= '0' && c <= '9'; }

    // Checks the form and converts nothing: 1e999 passes, so the range is a matter for whoever
    // reads the text.
    bool ParseNumber(std::string& out) {
        const std::size_t start = pos_;
        if (Peek() == '-') ++pos_;
        // A leading zero stands alone: in 012 the number ends after the 0, and the caller refuses
        // the 1.
        if (Peek() == '0') {
            ++pos_;
        } else if (Digit(Peek())) {
            while (Digit(Peek())) ++pos_;
        } else {
            return Error("a number needs digits");
        }
        if (Peek() == '.') {
            ++pos_;
            if (!Digit(Peek())) return Error("a number needs digits after '.'");
            while (Digit(Peek())) ++pos_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++pos_;
            if (Peek() == '+' || Peek() == '-') ++pos_;
            if (!Digit(Peek())) return Error("a number needs digits in its exponent");
            while (Digit(Peek())) ++pos_;
        }
        out.assign(s_.substr(start, pos_ - start));
        return true;
    }

    // Expects a code point up to 0x10FFFF that is no surrogate, which ParseString ensures.
    // Example: 0x20AC takes the three-byte branch and gives E2 82 AC.
    static void AppendUtf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool Hex4(std::uint32_t& out) {
        // pos_ never passes the end of the text, so the subtraction cannot wrap; with four bytes
        // assured, the loop reads without further end checks.
        if (s_.size() - pos_ < 4) return Error("\\u needs four hexadecimal digits");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            out <<= 4;
            if (c >= '0' && c <= '9') out |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') out |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') out |= static_cast<std::uint32_t>(c - 'A' + 10);
            else return Error("\\u needs four hexadecimal digits");
        }
        return true;
    }

    // One UTF-8 sequence, checked: no overlong forms, no surrogates, nothing above U+10FFFF.
    bool Utf8Sequence(std::string& out) {
        const auto b0 = static_cast<unsigned char>(s_[pos_]);
        int length;
        std::uint32_t cp, min;
        // min is the smallest code point that needs this length, for the overlong test below: E0
        // 80 AF decodes to 0x2F, under 0x800, and is refused. C0 and C1 could begin only overlong
        // forms, and F5 upward would exceed U+10FFFF.
        if (b0 >= 0xC2 && b0 <= 0xDF) length = 2, cp = b0 & 0x1F, min = 0x80;
        else if (b0 >= 0xE0 && b0 <= 0xEF) length = 3, cp = b0 & 0x0F, min = 0x800;
        else if (b0 >= 0xF0 && b0 <= 0xF4) length = 4, cp = b0 & 0x07, min = 0x10000;
        else return Error("invalid UTF-8 in a string");
        if (s_.size() - pos_ < static_cast<std::size_t>(length)) return Error("invalid UTF-8 in a string");
        for (int i = 1; i < length; ++i) {
            const auto b = static_cast<unsigned char>(s_[pos_ + i]);
            if ((b & 0xC0) != 0x80) return Error("invalid UTF-8 in a string");
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Error("invalid UTF-8 in a string");
        out.append(s_.substr(pos_, length));
        pos_ += length;
        return true;
    }

    bool ParseString(std::string& out) {
        ++pos_;   // '"'
        out.clear();
        for (;;) {
            if (AtEnd()) return Error("a string is not closed");
            const char c = s_[pos_];
            if (c == '"') {
                ++pos_;
                return true;
            }
            // Refusing a raw line feed here also keeps line_ right, as this method does not count
            // lines.
            if (static_cast<unsigned char>(c) < 0x20) return Error("a control character in a string");
            if (static_cast<unsigned char>(c) >= 0x80) {
                if (!Utf8Sequence(out)) return false;
                continue;
            }
            if (c != '\\') {
                // A run of plain characters at once.
                std::size_t end = pos_ + 1;
                while (end < s_.size()) {
                    const auto b = static_cast<unsigned char>(s_[end]);
                    if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
                    ++end;
                }
                out.append(s_.substr(pos_, end - pos_));
                pos_ = end;
                continue;
            }
            ++pos_;
            if (AtEnd()) return Error("a string is not closed");
            const char e = s_[pos_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t cp;
                if (!Hex4(cp)) return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return Error("a lone low surrogate in \\u");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    std::uint32_t low;
                    if (s_.substr(pos_, 2) != "\\u") return Error("a high surrogate without its low one");
                    pos_ += 2;
                    if (!Hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return Error("a high surrogate without its low one");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, cp);
                break;
            }
            default: return Error("an unknown escape in a string");
            }
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    int line_ = 1;
    const char* reason_ = "";
};

}  // namespace

bool Parse(std::string_view text, Value& out, ParseError& error) {
    // Clears what an earlier parse left. After a failure out may hold the part of the tree built
    // so far, so it counts only when the result is true.
    out = Value{};
    return Parser(text).Document(out, error);
}

namespace {

// The length of the UTF-8 sequence at text[i], or 0 when the bytes there are not one.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The leading bits give the length: E2 shifted right by four is 0xE, hence 3. A continuation
    // byte in first place gives 0, as does a sequence cut off by the end.
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return 0;
    return n;
}

}  // namespace

std::string Quote(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t n = Utf8Length(text, i);
        if (n == 0) {
            out += "\\ufffd";   // a byte that is no UTF-8 (a file name in another encoding)
            ++i;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += kHex[(c >> 4) & 0xF];
                out += kHex[c & 0xF];
            } else {
                // Copies the whole sequence; the lead byte of a longer one is 0x80 or above and so
                // matches none of the cases above.
                out.append(text, i, n);
            }
        }
        i += n;
    }
    return out + "\"";
}

}  // namespace qb3fdz::json
