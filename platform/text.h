// The text rules every encoding of the system shares: UTF-8 and UTF-16, the case of letters and
// the blanks around a text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// One character decoded from the start of a text: its code point, how many code units it takes and
// whether it is well formed.
struct DecodedChar {
    char32_t codePoint;
    std::size_t length;
    bool valid;
};

// From UTF-8 bytes (not empty). A malformed sequence is reported with the length of its longest
// well-formed prefix (at least 1), so that it is skipped as one unit.
DecodedChar DecodeUtf8(std::string_view bytes);

// From UTF-16 text (not empty): a surrogate pair is one character of length 2, a lone surrogate
// is malformed, of length 1.
DecodedChar DecodeUtf16(std::u16string_view text);

// Appends the UTF-8 bytes of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// True when the bytes form valid UTF-8.
bool IsValidUtf8(std::string_view bytes);

// UTF-8 to UTF-16; nothing when the bytes are not valid UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-16 text from its little-endian bytes, as files and the registry store it; an odd last byte
// is no part of it.
std::u16string Utf16LeToText(std::string_view bytes);

// The byte order a text file announces with a UTF-16 byte order mark at its start.
enum class Utf16Order { None, LittleEndian, BigEndian };
Utf16Order Utf16FileOrder(std::string_view bytes);
// The text of a file whose bytes begin with the mark of that order (not None), without the mark;
// an odd last byte is no part of it.
std::u16string Utf16FileText(std::string_view bytes, Utf16Order order);
// The bytes of a UTF-16 file in that order (not None): the mark, then the text.
std::string Utf16FileBytes(std::u16string_view text, Utf16Order order);

// Case partners of the letters the system's texts are written in: Latin, Latin-1 and Cyrillic
// (the basic block, Ѐ-Џ/ѐ-џ and Ґ/ґ); other characters are their own partners.
constexpr char32_t UpperCase(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x0430 && c <= 0x044F))
        return c - 0x20;
    if (c >= 0x0450 && c <= 0x045F) return c - 0x50;
    if (c == 0x0491) return 0x0490;
    return c;
}
constexpr char32_t LowerCase(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x0410 && c <= 0x042F))
        return c + 0x20;
    if (c >= 0x0400 && c <= 0x040F) return c + 0x50;
    if (c == 0x0490) return 0x0491;
    return c;
}

// True when two UTF-16 texts differ at most in the case of their letters.
bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b);

// The text without leading and trailing blanks and control characters (bytes up to 0x20); the same
// in UTF-8 and in every 8-bit code page.
std::string_view TrimBlanks(std::string_view text);

} // namespace platform
