// A small JSON reader (RFC 8259) for settings tables: safe on any bytes. Nesting is bounded,
// strings must be valid UTF-8, and every value remembers the line it starts on so that a
// refusal can name it. Numbers keep their text, so that a float is read from the decimal
// digits themselves and not through a double.
#pragma once

#include <qb3fdz/export.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qb3fdz::json {

struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    int line = 0;                                    // 1-based line of the value's first byte
    bool boolean = false;
    std::string text;                                // String: the UTF-8 text; Number: as written
    struct Member;
    std::vector<Value> items;                        // Array
    std::vector<Member> members;                     // Object, in order; names are unique

    // The member of an object named name, or null.
    const Value* Find(std::string_view name) const;
};

struct Value::Member {
    std::string name;
    Value value;
};

struct ParseError {
    int line = 0;
    std::string reason;   // ASCII
};

// Maximum depth of nested arrays and objects.
constexpr int kMaxDepth = 64;

// Parses one JSON text (optionally after a UTF-8 byte-order mark). False with error set when
// the text is not JSON: a syntax error, invalid UTF-8, a duplicate name in an object, nesting
// beyond kMaxDepth.
bool Parse(std::string_view text, Value& out, ParseError& error);

// text as a JSON string literal, with its quotes; text is UTF-8, and a byte that is not
// (a file name in another encoding) is written as U+FFFD, so the literal is always JSON.
QB3FDZ_INTERNAL_EXPORT std::string Quote(std::string_view text);

}  // namespace qb3fdz::json
