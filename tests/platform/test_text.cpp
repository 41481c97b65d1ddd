/*
 * Tests for the text helpers: UTF-8 and UTF-16 conversion in both directions, malformed UTF-8,
 * UTF-16 bytes read and written by their byte order mark, and case mapping and case-insensitive
 * comparison of Latin and Cyrillic letters. Each test builds a table of inputs and expected
 * outputs and checks every row. On failure it streams the input, so the failing row can be found.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

using namespace platform;

namespace {

TEST(TextTest, Utf8AndUtf16ConvertBothWays) {
    // Every row must round-trip: the empty string, ASCII, letters beyond ASCII, a code point above
    // U+FFFF that needs a surrogate pair, and U+10FFFF.
    const std::pair<std::string_view, std::u16string_view> cases[] = {
        {"", u""},
        {"Trub.lib", u"Trub.lib"},
        {"Документы Ґ ё", u"Документы Ґ ё"},
        {"€ «§» \xE2\x84\x96", u"€ «§» №"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"}, // beyond the BMP: a surrogate pair
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const auto& [utf8, utf16] : cases) {
        EXPECT_EQ(Utf8ToUtf16(utf8), std::u16string(utf16)) << utf8;
        EXPECT_EQ(Utf16ToUtf8(utf16), utf8) << utf8;
    }
}

TEST(TextTest, MalformedTextIsRefusedOrMarked) {
    // Any malformed input gives nullopt rather than a partial result; PrintToString shows the raw
    // bytes readably in the failure message.
    for (std::string_view bad : {"x\xC3", "\xC0\xAF", "\xED\xA0\x80", "\x80", "\xF4\x90\x80\x80", "\xFF"})
        EXPECT_EQ(Utf8ToUtf16(bad), std::nullopt) << testing::PrintToString(std::string(bad));
    // The reverse direction does not fail: each unpaired surrogate becomes the three UTF-8 bytes
    // of U+FFFD, and the characters around it are kept.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD800, u'b', 0xDC00}), "a\xEF\xBF\xBD"
                                                                       "b\xEF\xBF\xBD")
        << "lone surrogates become U+FFFD";
}

TEST(TextTest, Utf16LittleEndianBytes) {
    // Lengths are passed explicitly because the bytes hold zeros; a zero unit must survive as a
    // character, so the expected string is built with length 3.
    EXPECT_EQ(Utf16LeToText(std::string_view("A\0\x16\x04\0\0", 6)), std::u16string(u"AЖ\0", 3));
    EXPECT_EQ(Utf16LeToText(std::string_view("A\0B", 3)), u"A") << "an odd last byte is no character";
    EXPECT_EQ(Utf16LeToText(""), u"");
}

TEST(TextTest, Utf16FilesByTheirByteOrderMark) {
    using namespace std::string_view_literals;
    const struct {
        std::string_view bytes;
        Utf16Order order;
        std::u16string_view text;
    } cases[] = {
        {"\xFF\xFE"
         "A\0\x16\x04"sv,
         Utf16Order::LittleEndian, u"AЖ"},
        {"\xFE\xFF"
         "\0A\x04\x16"sv,
         Utf16Order::BigEndian, u"AЖ"},
        {"\xFF\xFE"
         "A\0B"sv,
         Utf16Order::LittleEndian, u"A"}, // an odd last byte is no character
        {"\xFE\xFF"
         "\0"sv,
         Utf16Order::BigEndian, u""},
        {"\xFF\xFE"sv, Utf16Order::LittleEndian, u""},
        {"\xFF"sv, Utf16Order::None, u""},
        {"\xEF\xBB\xBF"
         "A"sv,
         Utf16Order::None, u""},
        {""sv, Utf16Order::None, u""},
    };
    // SCOPED_TRACE tags every failure below with the row's bytes. Rows detected as None have no
    // text to read, so only their order is checked. A mark alone, or a mark with one stray byte,
    // gives empty text.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(Utf16FileOrder(c.bytes), c.order);
        if (c.order == Utf16Order::None) continue;
        EXPECT_EQ(Utf16FileText(c.bytes, c.order), c.text);
    }
    // Writing puts the matching mark first and then the units in that byte order, the inverse of
    // the first two rows.
    EXPECT_EQ(Utf16FileBytes(u"AЖ", Utf16Order::LittleEndian), "\xFF\xFE"
                                                               "A\0\x16\x04"sv);
    EXPECT_EQ(Utf16FileBytes(u"AЖ", Utf16Order::BigEndian), "\xFE\xFF"
                                                            "\0A\x04\x16"sv);
}

TEST(TextTest, CasePartners) {
    const std::pair<char32_t, char32_t> pairs[] = {
        {U'A', U'a'}, {U'Z', U'z'}, {U'À', U'à'}, {U'Þ', U'þ'}, {U'А', U'а'}, {U'Я', U'я'},
        {U'Ё', U'ё'}, {U'Ѐ', U'ѐ'}, {U'Џ', U'џ'}, {U'Ї', U'ї'}, {U'Ґ', U'ґ'},
    };
    // Each pair is checked in both directions, and each letter must stay unchanged when it is
    // already in the target case.
    for (const auto& [upper, lower] : pairs) {
        EXPECT_EQ(UpperCase(lower), upper) << std::hex << static_cast<std::uint32_t>(lower);
        EXPECT_EQ(LowerCase(upper), lower) << std::hex << static_cast<std::uint32_t>(upper);
        EXPECT_EQ(UpperCase(upper), upper);
        EXPECT_EQ(LowerCase(lower), lower);
    }
    // Characters without a single-character partner in these functions, including the code points
    // just around the pair at 0x0490, must come back unchanged.
    for (const char32_t c : {U'×', U'÷', U'ß', U'1', U'№', U'µ', char32_t{0x0490 - 1}, char32_t{0x0492}}) {
        EXPECT_EQ(UpperCase(c), c) << std::hex << static_cast<std::uint32_t>(c);
        EXPECT_EQ(LowerCase(c), c) << std::hex << static_cast<std::uint32_t>(c);
    }
}

TEST(TextTest, SameTextIgnoringCase) {
    EXPECT_TRUE(SameTextIgnoringCase(u"PriborLibName", u"PRIBORLIBNAME"));
    EXPECT_TRUE(SameTextIgnoringCase(u"Ґрунт Їжак", u"ґРУНТ їЖАК"));
    EXPECT_TRUE(SameTextIgnoringCase(u"", u""));
    // The two letters are distinct, so comparison must not fold them together; the next line shows
    // that a prefix is no match either.
    EXPECT_FALSE(SameTextIgnoringCase(u"Е", u"Ё")) << "different letters";
    EXPECT_FALSE(SameTextIgnoringCase(u"Trub", u"TrubLib"));
}

} // namespace
