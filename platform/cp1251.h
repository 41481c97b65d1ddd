// Windows code page 1251 (Cyrillic): catalog texts are always held as 1251 bytes.
#pragma once

#include "platform/text.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Unicode code point of a 1251 byte; the one undefined byte (0x98) gives U+FFFD.
char32_t Cp1251ToUnicode(unsigned char byte);

// The 1251 byte of a code point, or '?' when 1251 lacks the character.
char UnicodeToCp1251(char32_t codePoint);

// 1251 text to UTF-8 (undefined bytes become U+FFFD).
std::string Cp1251ToUtf8(std::string_view text);

// Outside text (typed, pasted, read from a file or a document) becomes catalog text in one way:
// letters written as a base letter and combining marks are composed as Unicode's normalization form
// C composes them, then each character is its 1251 byte. What is still without a 1251 form becomes
// '?', as a malformed sequence does: a letter with the marks on it as one '?', a mark left on a kept
// letter as another.

// UTF-8 text to 1251.
std::string Utf8ToCp1251(std::string_view text);

// 1251 text to UTF-16 and back, for windows and the registry.
std::u16string Cp1251ToUtf16(std::string_view text);
std::string Utf16ToCp1251(std::u16string_view text);

// Text read from a file, to its end or to the first ASCII character `end`: UTF-16 when the bytes
// begin with its byte order mark, UTF-8 when the bytes before `end` are valid UTF-8 (a leading byte
// order mark dropped), else 1251; the result is 1251.
std::string TextFileBytesToCp1251(std::string_view bytes, std::optional<char> end = std::nullopt);

// Upper and lower case of 1251 text, Latin and Cyrillic letters (Ё/ё included).
char UpperCase1251(char c);
char LowerCase1251(char c);
std::string UpperCase1251(std::string_view text);
std::string LowerCase1251(std::string_view text);

// Compares without regard to case: <0, 0 or >0 as a is before, equal to or after b. Characters are
// ordered by the code points of their upper case; a text comes before the longer ones it begins.
int CompareText1251(std::string_view a, std::string_view b);
bool SameText1251(std::string_view a, std::string_view b);

// TrimBlanks, as a text of its own.
std::string Trim1251(std::string_view text);

} // namespace platform
