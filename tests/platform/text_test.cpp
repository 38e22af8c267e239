#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <cerrno>

#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>

namespace {

using namespace qb3fdz;

TEST(GbkText, RoundTrips) {
    for (const char* s : {"", "abc", "定值", "设置定值到前置机", "３次谐波越限", "Ua(V) 母线 220kV", "“引号”、。"}) {
        std::string gbk = Utf8ToGbk(s);
        EXPECT_EQ(GbkToUtf8(gbk), s);
    }
    // Exact bytes are pinned here because a round trip alone would also pass if both directions
    // shared the same mistake.
    EXPECT_EQ(Utf8ToGbk("定值"), std::string("\xB6\xA8\xD6\xB5"));
    EXPECT_EQ(GBK("中"), std::string("\xD6\xD0"));
}

// Each bad sequence becomes one replacement: '?' towards GBK, U+FFFD (EF BF BD) towards UTF-8. The
// literals are split after some escapes because a hex escape takes in every hex digit that
// follows, such as the 'b'.
TEST(GbkText, UnconvertibleInput) {
    struct Case {
        std::string in;
        std::string out;
        bool toGbk;
    } cases[] = {
        {"a\xF0\x9F\x98\x80" "b", "a?b", true},        // no GBK form
        {"a\xC3" "b", "a?b", true},                    // broken UTF-8
        {"x\xE4\xB8", "x?", true},                     // cut at the end
        {"a\x81", "a\xEF\xBF\xBD", false},             // lead byte at the end
        {"\x81" "0z", "\xEF\xBF\xBD" "0z", false},     // lead byte before ASCII: the ASCII survives
        {"\xD6\xD0\xFF" "a", "中\xEF\xBF\xBD" "a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.toGbk ? Utf8ToGbk(c.in) : GbkToUtf8(c.in), c.out) << c.in;
    }
}

TEST(FieldText, ReadsOnlyWithinTheWidth) {
    char full[4] = {'a', 'b', 'c', 'd'};   // no NUL anywhere
    // Puts other characters right behind a field without a NUL, so a read past the width would
    // show up as '!' in the result.
    struct Guard {
        char field[4];
        char after[4];
    } g = {{'w', 'x', 'y', 'z'}, {'!', '!', '!', '\0'}};
    EXPECT_EQ(FieldText(full), "abcd");
    EXPECT_EQ(FieldText(g.field), "wxyz");
    char shortField[8] = "ab\0cd";
    EXPECT_EQ(FieldText(shortField), "ab");
    EXPECT_EQ(FieldText(nullptr, 4), "");
}

// The width includes the NUL. Width 3 leaves two bytes, 'a' and half a character, so only "a" is
// stored; width 4 has room for "a" and one whole character.
TEST(FieldText, SetCutsAtCharacterBoundaries) {
    const std::string text = GBK("a中文");   // 'a' then two double-byte characters
    struct Case {
        std::size_t width;
        std::string stored;
    } cases[] = {
        {1, ""}, {2, "a"}, {3, "a"}, {4, "a\xD6\xD0"}, {5, "a\xD6\xD0"}, {6, text}, {20, text},
    };
    for (const Case& c : cases) {
        char field[32];
        std::memset(field, '#', sizeof field);
        SetFieldText(field, c.width, text);
        EXPECT_EQ(std::string(field), c.stored) << c.width;
        // Bytes after the NUL are left as they were.
        for (std::size_t i = c.stored.size() + 1; i < sizeof field; ++i) ASSERT_EQ(field[i], '#') << c.width;
    }
    char field[4] = {'x', 'x', 'x', 'x'};
    // Three bytes and the NUL would fit in the field, so the last byte goes because it is
    // incomplete, not for lack of room.
    SetFieldText(field, std::string("ab\xD6"));   // a lead byte without its second byte is dropped
    EXPECT_EQ(std::string(field), "ab");
}

// Bytes behind the NUL count too: the fields differ only at index 6, which width 8 covers and
// width 6 does not.
TEST(FieldText, EqualsComparesTheWholeWidth) {
    char a[8] = "abc\0xyz";
    char b[8] = "abc\0xyq";
    EXPECT_TRUE(FieldEquals(a, a, 8));
    EXPECT_FALSE(FieldEquals(a, b, 8));
    EXPECT_TRUE(FieldEquals(a, b, 6));
}

TEST(Format, FormatsShortAndLongTexts) {
    EXPECT_EQ(Format("%-6s|%d", "ab", 42), "ab    |42");
    std::string big(1000, 'x');
    EXPECT_EQ(Format("[%s]", big.c_str()), "[" + big + "]");
    // The two characters are four bytes in GBK, so a width of 6 adds two spaces; their six UTF-8
    // bytes would get none.
    EXPECT_EQ(Format("%-6s|", GBK("定值").c_str()), GBK("定值") + "  |");   // padding counts GBK bytes
}

// The Chinese messages say why in Chinese; a reason without a text keeps the system's words.
TEST(ChineseErrorText, NamesTheCommonReasonsAndKeepsTheRestRecognisable) {
    EXPECT_EQ(GbkToUtf8(platform::ChineseErrorText(ENOSPC)), "磁盘已满");
    EXPECT_EQ(GbkToUtf8(platform::ChineseErrorText(EACCES)), "没有权限");
    EXPECT_EQ(GbkToUtf8(platform::ChineseErrorText(EFBIG)), "文件超过文件大小限制");
    EXPECT_EQ(GbkToUtf8(platform::ChineseErrorText(EXDEV)), "系统错误 " + std::to_string(EXDEV) + " (" + std::strerror(EXDEV) + ")");
}

}  // namespace
