// The JSON reader of settings tables: what it accepts, and that it refuses everything else
// with the line of the fault.
#include <string>

#include <gtest/gtest.h>

#include "filemodel/json.h"

namespace {

using qb3fdz::json::Parse;
using qb3fdz::json::ParseError;
using qb3fdz::json::Quote;
using qb3fdz::json::Value;

TEST(Json, ReadsValuesWithTheirLinesAndKeepsNumbersAsWritten) {
    const std::string text = "\xEF\xBB\xBF{\"a\": [1, -0.5e+3, true, false, null],\n"
                             " \"s\": \"\\u4e2d\\ud83d\\ude00\\\"\\\\\\/\\b\\f\\n\\r\\t 中\",\n"
                             " \"o\": {\"x\": {}}, \"e\": []}";
    Value v;
    ParseError e;
    ASSERT_TRUE(Parse(text, v, e)) << e.line << ": " << e.reason;
    ASSERT_EQ(v.kind, Value::Kind::Object);
    const Value* a = v.Find("a");
    ASSERT_TRUE(a && a->kind == Value::Kind::Array && a->items.size() == 5);
    EXPECT_EQ(a->items[0].text, "1");
    EXPECT_EQ(a->items[1].text, "-0.5e+3");
    EXPECT_TRUE(a->items[2].boolean);
    EXPECT_EQ(a->items[4].kind, Value::Kind::Null);
    const Value* s = v.Find("s");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->line, 2);
    EXPECT_EQ(s->text, "中\xF0\x9F\x98\x80\"\\/\b\f\n\r\t 中");
    EXPECT_EQ(v.Find("o")->line, 3);
    EXPECT_EQ(v.Find("missing"), nullptr);

    // What Quote writes reads back as the same text.
    const std::string odd = "a\"b\\c\nd\x01" "中";
    Value q;
    ASSERT_TRUE(Parse(Quote(odd), q, e));
    EXPECT_EQ(q.text, odd);
    // A byte that is no UTF-8 becomes U+FFFD: what Quote writes is always JSON.
    ASSERT_TRUE(Parse(Quote("gbk\xB0\xA1.fdz"), q, e));
    EXPECT_EQ(q.text, "gbk\xEF\xBF\xBD\xEF\xBF\xBD.fdz");
}

TEST(Json, RefusesWhatIsNotJsonAndNamesTheLine) {
    const struct {
        std::string text;
        int line;
    } cases[] = {
        {"", 1},
        {"{\"a\": 1,\n}", 2},                 // trailing comma
        {"{\"a\": 1}\n x", 2},                // text after the value
        {"{\"a\": 1, \"a\": 2}", 1},          // a name twice
        {"[01]", 1},                          // leading zero: "0" then "1"
        {"[1.]", 1}, {"[-]", 1}, {"[1e]", 1}, {"[.5]", 1}, {"[+1]", 1},
        {"[NaN]", 1}, {"[tru]", 1}, {"[nul]", 1},
        {"\"abc", 1}, {"\"a\nb\"", 1},         // not closed; a raw line break
        {"\"\\x\"", 1}, {"\"\\u12\"", 1}, {"\"\\u12g4\"", 1},
        {"\"\\ud800\"", 1}, {"\"\\udc00\"", 1}, {"\"\\ud800\\u0041\"", 1},   // surrogates
        {"\"\xC3\"", 1}, {"\"\xC0\xAF\"", 1}, {"\"\xED\xA0\x80\"", 1}, {"\"\xF4\x90\x80\x80\"", 1},
        {"\"\xFF\"", 1}, {"\n\n\"\x80\"", 3},
        {std::string(65, '[') + std::string(65, ']'), 1},   // nested too deep
        {std::string(1 << 20, '['), 1},
        {std::string("{\"a\"\0: 1}", 9), 1},
    };
    for (const auto& c : cases) {
        Value v;
        ParseError e;
        EXPECT_FALSE(Parse(c.text, v, e)) << c.text.substr(0, 40);
        EXPECT_EQ(e.line, c.line) << c.text.substr(0, 40);
        EXPECT_FALSE(e.reason.empty());
    }
    Value v;
    ParseError e;
    EXPECT_TRUE(Parse(std::string(64, '[') + std::string(64, ']'), v, e));   // the deepest allowed
}

// Large objects keep their names in a set for the duplicate check: a name twice is found
// wherever the two stand, and the members keep their order.
TEST(Json, ANameTwiceIsFoundInAnObjectOfAnySize) {
    const auto object = [](int members, int duplicateOf) {
        std::string text = "{";
        for (int i = 0; i < members; ++i) text += (i ? ",\"m" : "\"m") + std::to_string(i) + "\": " + std::to_string(i);
        if (duplicateOf >= 0) text += ",\"m" + std::to_string(duplicateOf) + "\": 0";
        return text + "}";
    };
    for (int members : {3, 16, 17, 40, 5000}) {
        Value v;
        ParseError e;
        ASSERT_TRUE(Parse(object(members, -1), v, e)) << members << ": " << e.reason;
        ASSERT_EQ(v.members.size(), static_cast<std::size_t>(members));
        EXPECT_EQ(v.members.back().name, "m" + std::to_string(members - 1));
        ASSERT_TRUE(v.Find("m0"));
        EXPECT_EQ(v.Find("m0")->text, "0");
        for (int dup : {0, members / 2, members - 1}) {
            EXPECT_FALSE(Parse(object(members, dup), v, e)) << members << " members, m" << dup << " twice";
            EXPECT_EQ(e.reason, "a member name appears twice in one object");
        }
    }
}

}  // namespace
