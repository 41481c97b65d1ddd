#include "platform/cp1251.h"

#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace platform {
namespace {

// Code points of the bytes 0x80..0xFF; the lower half is ASCII.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, //
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

constexpr char32_t kReplacement = 0xFFFD;

constexpr char32_t ToUnicode(unsigned char byte) {
    return byte < 0x80 ? char32_t{byte} : char32_t{kHighHalf[byte - 0x80]};
}

struct ReverseEntry {
    char32_t codePoint;
    unsigned char byte;
};

// The defined bytes of the upper half ordered by code point, for a binary search.
constexpr auto kReverse = [] {
    std::array<ReverseEntry, 127> entries{};
    std::size_t count = 0;
    for (int byte = 0x80; byte < 0x100; ++byte) {
        const char32_t codePoint = ToUnicode(static_cast<unsigned char>(byte));
        if (codePoint != kReplacement) entries[count++] = {codePoint, static_cast<unsigned char>(byte)};
    }
    std::sort(entries.begin(), entries.end(),
              [](const ReverseEntry& a, const ReverseEntry& b) { return a.codePoint < b.codePoint; });
    return entries;
}();

// The byte of a code point, or -1 when 1251 lacks it.
constexpr int FindByte(char32_t codePoint) {
    if (codePoint < 0x80) return static_cast<int>(codePoint);
    const auto it =
        std::lower_bound(kReverse.begin(), kReverse.end(), codePoint,
                         [](const ReverseEntry& entry, char32_t wanted) { return entry.codePoint < wanted; });
    return it != kReverse.end() && it->codePoint == codePoint ? it->byte : -1;
}

// Byte-to-byte case table derived from the code page itself.
constexpr std::array<unsigned char, 256> CaseTable(char32_t (*partner)(char32_t)) {
    std::array<unsigned char, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        const int mapped = FindByte(partner(ToUnicode(static_cast<unsigned char>(byte))));
        table[byte] = static_cast<unsigned char>(mapped < 0 ? byte : mapped);
    }
    return table;
}

constexpr auto kUpper = CaseTable(UpperCase);
constexpr auto kLower = CaseTable(LowerCase);

char MapCase(const std::array<unsigned char, 256>& table, char c) {
    return static_cast<char>(table[static_cast<unsigned char>(c)]);
}

std::string MapCase(const std::array<unsigned char, 256>& table, std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = MapCase(table, c);
    return result;
}

} // namespace

char32_t Cp1251ToUnicode(unsigned char byte) {
    return ToUnicode(byte);
}

char UnicodeToCp1251(char32_t codePoint) {
    const int byte = FindByte(codePoint);
    return byte < 0 ? '?' : static_cast<char>(byte);
}

std::string Cp1251ToUtf8(std::string_view text) {
    std::string result;
    result.reserve(text.size() * 2);
    for (char c : text)
        AppendUtf8(result, ToUnicode(static_cast<unsigned char>(c)));
    return result;
}

std::string Utf8ToCp1251(std::string_view text) {
    // ASCII reads the same in both encodings: the ASCII start, usually the whole text, goes in one copy.
    const std::size_t ascii =
        std::find_if(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; }) - text.begin();
    std::string result(text.substr(0, ascii));
    text.remove_prefix(ascii);
    result.reserve(result.size() + text.size());
    while (!text.empty()) {
        const DecodedChar decoded = DecodeUtf8(text);
        result += decoded.valid ? UnicodeToCp1251(decoded.codePoint) : '?';
        text.remove_prefix(decoded.length);
    }
    return result;
}

std::u16string Cp1251ToUtf16(std::string_view text) {
    std::u16string result;
    result.reserve(text.size());
    for (char c : text)
        result += static_cast<char16_t>(ToUnicode(static_cast<unsigned char>(c)));
    return result;
}

std::string Utf16ToCp1251(std::u16string_view text) {
    std::string result;
    result.reserve(text.size());
    // A character beyond the Basic Multilingual Plane is never in 1251: a pair gives one '?'.
    while (!text.empty()) {
        const DecodedChar decoded = DecodeUtf16(text);
        result += decoded.valid ? UnicodeToCp1251(decoded.codePoint) : '?';
        text.remove_prefix(decoded.length);
    }
    return result;
}

std::string TextFileBytesToCp1251(std::string_view bytes) {
    // A spreadsheet's "Unicode text" is UTF-16 behind its byte order mark.
    if (const Utf16Order order = Utf16FileOrder(bytes); order != Utf16Order::None)
        return Utf16ToCp1251(Utf16FileText(bytes, order));
    if (!IsValidUtf8(bytes)) return std::string(bytes);
    // Editors on Windows start UTF-8 files with a byte order mark; it is no part of the text.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    return Utf8ToCp1251(bytes);
}

char UpperCase1251(char c) {
    return MapCase(kUpper, c);
}
char LowerCase1251(char c) {
    return MapCase(kLower, c);
}
std::string UpperCase1251(std::string_view text) {
    return MapCase(kUpper, text);
}
std::string LowerCase1251(std::string_view text) {
    return MapCase(kLower, text);
}

int CompareText1251(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char32_t left = ToUnicode(static_cast<unsigned char>(UpperCase1251(a[i])));
        const char32_t right = ToUnicode(static_cast<unsigned char>(UpperCase1251(b[i])));
        if (left != right) return left < right ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameText1251(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareText1251(a, b) == 0;
}

std::string Trim1251(std::string_view text) {
    return std::string(TrimBlanks(text));
}

} // namespace platform
