#include "platform/cp1251.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

using namespace platform;

namespace {

// 1251 bytes of a text written in UTF-8 here; checked against known bytes below.
std::string Cp(std::string_view utf8) {
    return Utf8ToCp1251(utf8);
}

std::string AllBytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

} // namespace

TEST(Cp1251Test, KnownBytesDecodeToTheirCharacters) {
    const std::pair<unsigned char, char32_t> cases[] = {
        {0x00, 0x0000}, {0x41, U'A'},   {0x7F, 0x007F}, {0x80, 0x0402}, {0x82, 0x201A}, {0x88, 0x20AC},
        {0x8F, 0x040F}, {0x96, 0x2013}, {0x98, 0xFFFD}, {0x99, 0x2122}, {0x9F, 0x045F}, {0xA0, 0x00A0},
        {0xA5, 0x0490}, {0xA8, U'Ё'},   {0xAD, 0x00AD}, {0xB4, 0x0491}, {0xB8, U'ё'},   {0xB9, U'№'},
        {0xBF, 0x0457}, {0xC0, U'А'},   {0xDF, U'Я'},   {0xE0, U'а'},   {0xFF, U'я'},
    };
    for (const auto& [byte, codePoint] : cases)
        EXPECT_EQ(Cp1251ToUnicode(byte), codePoint) << std::hex << int{byte};
}

TEST(Cp1251Test, EveryDefinedByteRoundTrips) {
    const std::string all = AllBytes();
    std::string expected = all;
    expected[0x98] = '?'; // the one undefined byte comes back as a missing character
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), expected);
    EXPECT_EQ(Utf16ToCp1251(Cp1251ToUtf16(all)), expected);
    EXPECT_TRUE(IsValidUtf8(Cp1251ToUtf8(all)));
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98) continue;
        EXPECT_EQ(static_cast<unsigned char>(UnicodeToCp1251(Cp1251ToUnicode(static_cast<unsigned char>(b)))),
                  b);
    }
}

TEST(Cp1251Test, ConvertsTextsAndMarksMissingCharacters) {
    struct Case {
        std::string_view utf8;
        std::string_view cp1251;
    };
    const Case cases[] = {
        {"", ""},
        {"Радиатор 500", "\xD0\xE0\xE4\xE8\xE0\xF2\xEE\xF0 500"},
        {"Ёё №1 €", "\xA8\xB8 \xB9\x31 \x88"},
        {"ГОСТ 3262–75", "\xC3\xCE\xD1\xD2 3262\x96\x37\x35"},
        {"日本", "??"},          // CJK is not in 1251
        {"a\U0001F600b", "a?b"}, // neither is a character beyond the BMP
        {"\xEF\xBF\xBD", "?"},   // nor U+FFFD itself
        {"x\xC3", "x?"},         // sequence cut short
        {"\xE2\x82x", "?x"},     // an incomplete sequence is one missing character
        {"\xC0\xAF", "??"},      // overlong
        {"\xED\xA0\x80", "???"}, // surrogate
        {"\x80", "?"},           // lone continuation byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251) << c.utf8;
        if (IsValidUtf8(c.utf8) && c.cp1251.find('?') == std::string_view::npos) {
            EXPECT_EQ(Cp1251ToUtf8(c.cp1251), c.utf8);
        }
    }
}

// Letters written as a base letter and combining marks are composed as Unicode's form C composes
// them; what is then left without a 1251 form becomes '?': a letter with the marks on it as one.
TEST(Cp1251Test, ComposesLettersAndMarksWhatItLacks) {
    const std::pair<std::u16string_view, std::string_view> cases[] = {
        {u"И\u0306ошкар-Е\u0308лка", "\xC9\xEE\xF8\xEA\xE0\xF0-\xA8\xEB\xEA\xE0"},
        {u"и\u0306 е\u0308 І\u0308 і\u0308 У\u0306 у\u0306 Г\u0301 г\u0301 К\u0301 к\u0301",
         "\xE9 \xB8 \xAF \xBF \xA1 \xA2 \x81 \x83 \x8D \x9D"},
        {u"Г\u0341", "\x81"},              // a mark that stands for another
        {u"\u212A\u037E\u0387", "K;\xB7"}, // characters that stand for others
        {u"И\u0323\u0306", "\xC9?"},       // the mark below goes first and lets the breve compose
        {u"И\u0306\u0308", "\xC9?"},       // the first of two marks above composes
        {u"И\u0308\u0306", "?"},           // И with diaeresis has no 1251 form; the breve is blocked
        {u"И\u0301\u0306", "\xC8??"},      // nothing composes: the acute blocks the breve
        {u"И\u0344", "?"},                 // diaeresis and acute in one
        {u"e\u0301 \u00E9 e\u0302\u0301", "? ? ?"},
        {u"x\u0301 \u0301x", "x? ?x"},
        {u"Straße 500×600 м²", "Stra?e 500?600 \xEC?"},
        {u"\u4E2D\u0301\u0308", "?"},
    };
    for (const auto& [text, cp1251] : cases) {
        EXPECT_EQ(Utf16ToCp1251(text), cp1251) << Utf16ToUtf8(text);
        EXPECT_EQ(Utf8ToCp1251(Utf16ToUtf8(text)), cp1251) << Utf16ToUtf8(text);
    }
}

TEST(Cp1251Test, Utf16) {
    EXPECT_EQ(Cp1251ToUtf16(Cp("Щит ё")), u"Щит ё");
    EXPECT_EQ(Utf16ToCp1251(u"Щит ё"), Cp("Щит ё"));
    EXPECT_EQ(Utf16ToCp1251(u"a\U0001F600b"), "a?b");
    EXPECT_EQ(Utf16ToCp1251(std::u16string{0xD800, u'x', 0xDC00}), "?x?"); // lone surrogates
    EXPECT_EQ(Utf16ToCp1251(u"\u4E00"), "?");
}

TEST(Cp1251Test, ValidUtf8) {
    const std::pair<std::string_view, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"Жёлтый", true},
        {"\xEF\xBF\xBD", true},
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\xF4\x90\x80\x80", false}, // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xED\x9F\xBF", true},  // U+D7FF
        {"\xED\xA0\x80", false}, // U+D800
        {"\xED\xBF\xBF", false}, // U+DFFF
        {"\xC0\x80", false},     // overlong NUL
        {"\xC1\xBF", false},
        {"\xE0\x9F\xBF", false},     // overlong three-byte
        {"\xF0\x8F\xBF\xBF", false}, // overlong four-byte
        {"\xC3", false},
        {"\xE2\x82", false},
        {"\x80", false},
        {"\xC3\xA9\xA9", false},
        {"\xFF", false},
    };
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ(IsValidUtf8(bytes), valid) << testing::PrintToString(std::string(bytes));
}

TEST(Cp1251Test, TextFilesAreUtf8WhenValidElse1251) {
    EXPECT_EQ(TextFileBytesToCp1251("\xEF\xBB\xBF[Маска]"), Cp("[Маска]"));
    EXPECT_EQ(TextFileBytesToCp1251("Маска"), Cp("Маска"));
    EXPECT_EQ(TextFileBytesToCp1251(Cp("Маска")), Cp("Маска"));
    EXPECT_EQ(TextFileBytesToCp1251("abc"), "abc");
}

TEST(Cp1251Test, TextFilesWithAUtf16ByteOrderMarkAreUtf16) {
    using namespace std::string_view_literals;
    EXPECT_EQ(TextFileBytesToCp1251("\xFF\xFE\x1A\x04;\0"
                                    "1\0"sv),
              Cp("К;1"));
    EXPECT_EQ(TextFileBytesToCp1251("\xFE\xFF\x04\x1A\0;\0"
                                    "1"sv),
              Cp("К;1"));
    EXPECT_EQ(TextFileBytesToCp1251("\xFF\xFE"
                                    "A"sv),
              "")
        << "an odd last byte is no character";
}

TEST(Cp1251Test, CaseOfEveryByte) {
    // Expected partners, written out independently of the code page table.
    std::array<int, 256> upper{};
    std::array<int, 256> lower{};
    for (int b = 0; b < 256; ++b)
        upper[b] = lower[b] = b;
    const auto pair = [&](int up, int low) {
        upper[low] = up;
        lower[up] = low;
    };
    for (int b = 'A'; b <= 'Z'; ++b)
        pair(b, b + 0x20);
    for (int b = 0xC0; b <= 0xDF; ++b)
        pair(b, b + 0x20);
    const std::pair<int, int> extra[] = {{0xA8, 0xB8}, {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A},
                                         {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F},
                                         {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4}, {0xAA, 0xBA},
                                         {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE}};
    for (const auto& [up, low] : extra)
        pair(up, low);
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(static_cast<unsigned char>(UpperCase1251(c)), upper[b]) << std::hex << b;
        EXPECT_EQ(static_cast<unsigned char>(LowerCase1251(c)), lower[b]) << std::hex << b;
    }
}

TEST(Cp1251Test, CaseOfTexts) {
    EXPECT_EQ(UpperCase1251(Cp("Ёлка, ёж и Радиатор-500 µ")), Cp("ЁЛКА, ЁЖ И РАДИАТОР-500 µ"));
    EXPECT_EQ(LowerCase1251(Cp("ЁЛКА Ґ ЇЖАК ABC")), Cp("ёлка ґ їжак abc"));
    EXPECT_EQ(UpperCase1251(""), "");
}

TEST(Cp1251Test, CompareWithoutCase) {
    struct Case {
        std::string_view a;
        std::string_view b;
        int sign;
    };
    const Case cases[] = {
        {"", "", 0},
        {"Radiator", "RADIATOR", 0},
        {"Ёжик", "ЁЖИК", 0},
        {"панель", "ПАНЕЛЬ", 0},
        {"Е", "Ё", 1}, // different letters, not a case pair
        {"а", "Б", -1},
        {"Я", "а", 1},
        {"Panel", "Panel 500", -1},
        {"z", "а", -1}, // Latin before Cyrillic
        {"abd", "ABC", 1},
    };
    for (const auto& c : cases) {
        const std::string a = Cp(c.a);
        const std::string b = Cp(c.b);
        const auto sign = [](int v) { return (v > 0) - (v < 0); };
        EXPECT_EQ(sign(CompareText1251(a, b)), c.sign) << c.a << " / " << c.b;
        EXPECT_EQ(sign(CompareText1251(b, a)), -c.sign) << c.b << " / " << c.a;
        EXPECT_EQ(SameText1251(a, b), c.sign == 0) << c.a << " / " << c.b;
    }
}

TEST(Cp1251Test, TrimBlanksAndControlCharacters) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t Panel 500 \r\n", "Panel 500"},
        {"\x01x\x1F", "x"},
        {"a  b", "a  b"},
        {"\xA0x\xA0", "\xA0x\xA0"}, // no-break space is no control character
        {std::string_view("\0a\0", 3), "a"},
    };
    for (const auto& [text, trimmed] : cases)
        EXPECT_EQ(Trim1251(text), trimmed) << testing::PrintToString(std::string(text));
}
