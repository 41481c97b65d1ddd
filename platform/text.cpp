/*
 * Converts between UTF-8 and UTF-16 and reads and writes UTF-16 file bytes. DecodeUtf8 and
 * DecodeUtf16 each decode one character from the front of a non-empty input, giving its code
 * point, the units it took and whether it was valid. The loops that validate and convert advance
 * by that length until the input is empty. Byte order is chosen per call, and file bytes carry a
 * leading byte-order mark.
 */
#include "platform/text.h"

#include <algorithm>

namespace platform {

DecodedChar DecodeUtf8(std::string_view bytes) {
    // The input must hold at least one byte; every caller loops only while it is non-empty.
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t trailing = 0;
    char32_t codePoint = 0;
    // The bounds of the second byte exclude overlong forms, surrogates and code points past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        codePoint = lead & 0x0F;
        // E0 needs A0 or more next and ED at most 9F: E0 9F BF would be an overlong U+07FF, and ED
        // A0 80 the surrogate U+D800.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        codePoint = lead & 0x07;
        // F0 needs 90 or more and F4 at most 8F, keeping four-byte forms within U+10000 to
        // U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0, 1, false};
    }
    for (std::size_t i = 1; i <= trailing; ++i) {
        // The length reported is the bytes checked so far; a byte that fails the range is not
        // counted.
        if (i >= bytes.size()) return {0, i, false};
        const auto next = static_cast<unsigned char>(bytes[i]);
        if (next < low || next > high) return {0, i, false};
        // Example: D0 96 gives 0x10 shifted by 6, plus 0x16, which is U+0416.
        codePoint = (codePoint << 6) | (next & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {codePoint, trailing + 1, true};
}

DecodedChar DecodeUtf16(std::u16string_view text) {
    const char32_t unit = text[0];
    // Non-surrogate units stand alone; a high surrogate needs a low one right after it, and
    // anything else is invalid with length 1.
    if (unit < 0xD800 || unit > 0xDFFF) return {unit, 1, true};
    if (unit <= 0xDBFF && text.size() > 1 && text[1] >= 0xDC00 && text[1] <= 0xDFFF)
        return {0x10000 + ((unit - 0xD800) << 10) + (text[1] - 0xDC00), 2, true};
    return {0, 1, false};
}

void AppendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool IsValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const DecodedChar decoded = DecodeUtf8(bytes);
        if (!decoded.valid) return false;
        bytes.remove_prefix(decoded.length);
    }
    return true;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
    std::u16string result;
    // UTF-8 never takes fewer bytes than UTF-16 takes units for a character, so this reserve is
    // enough.
    result.reserve(text.size());
    while (!text.empty()) {
        const DecodedChar decoded = DecodeUtf8(text);
        // One bad sequence rejects the whole text.
        if (!decoded.valid) return std::nullopt;
        if (decoded.codePoint >= 0x10000) {
            const char32_t offset = decoded.codePoint - 0x10000;
            result += static_cast<char16_t>(0xD800 + (offset >> 10));
            result += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        } else {
            result += static_cast<char16_t>(decoded.codePoint);
        }
        text.remove_prefix(decoded.length);
    }
    return result;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string result;
    result.reserve(text.size());
    while (!text.empty()) {
        const DecodedChar decoded = DecodeUtf16(text);
        // Never fails: each unpaired surrogate becomes U+FFFD.
        AppendUtf8(result, decoded.valid ? decoded.codePoint : 0xFFFD);
        text.remove_prefix(decoded.length);
    }
    return result;
}

namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;

// UTF-16 text from its bytes, each unit's low byte first or last; an odd last byte is dropped.
std::u16string Utf16BytesToText(std::string_view bytes, bool bigEndian) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // The index of each pair's low byte is 0 for little-endian and 1 for big-endian; the loop
    // stops before an odd last byte.
    const std::size_t low = bigEndian ? 1 : 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i + low]) |
                                      static_cast<unsigned char>(bytes[i + 1 - low]) << 8);
    return text;
}

} // namespace

std::u16string Utf16LeToText(std::string_view bytes) {
    return Utf16BytesToText(bytes, false);
}

Utf16Order Utf16FileOrder(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) return Utf16Order::LittleEndian;
    if (bytes.starts_with("\xFE\xFF")) return Utf16Order::BigEndian;
    return Utf16Order::None;
}

std::u16string Utf16FileText(std::string_view bytes, Utf16Order order) {
    // The first two bytes are skipped whatever the order; any order but BigEndian reads
    // little-endian, and input shorter than two bytes gives empty text.
    return Utf16BytesToText(bytes.substr(std::min<std::size_t>(2, bytes.size())),
                            order == Utf16Order::BigEndian);
}

std::string Utf16FileBytes(std::u16string_view text, Utf16Order order) {
    const bool bigEndian = order == Utf16Order::BigEndian;
    std::string bytes;
    bytes.reserve(2 * (text.size() + 1));
    const auto append = [&](char16_t unit) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    };
    // The mark goes first, so A in BigEndian becomes FE FF 00 41.
    append(kByteOrderMark);
    for (const char16_t unit : text)
        append(unit);
    return bytes;
}

bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
    // Lengths must match in units; each pair of units is then compared through UpperCase.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperCase(a[i]) != UpperCase(b[i])) return false;
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    // Every byte up to 0x20 counts as blank, and UTF-8 bytes from 0x80 never do; the result views
    // the same storage.
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace platform
