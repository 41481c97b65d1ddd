#include "platform/cp1251.h"

#include "platform/text.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <iterator>
#include <type_traits>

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

// Canonical combining classes of the combining marks of Latin, Greek and Cyrillic letters, the only
// marks that meet letters with a 1251 form; any other character is taken as a class-0 character.
struct CombiningClassRange {
    char32_t first;
    char32_t last;
    unsigned char value;
};
constexpr CombiningClassRange kCombiningClasses[] = {
    {0x0300, 0x0314, 230}, {0x0315, 0x0315, 232}, {0x0316, 0x0319, 220}, {0x031A, 0x031A, 232},
    {0x031B, 0x031B, 216}, {0x031C, 0x0320, 220}, {0x0321, 0x0322, 202}, {0x0323, 0x0326, 220},
    {0x0327, 0x0328, 202}, {0x0329, 0x0333, 220}, {0x0334, 0x0338, 1},   {0x0339, 0x033C, 220},
    {0x033D, 0x0344, 230}, {0x0345, 0x0345, 240}, {0x0346, 0x0346, 230}, {0x0347, 0x0349, 220},
    {0x034A, 0x034C, 230}, {0x034D, 0x034E, 220}, {0x0350, 0x0352, 230}, {0x0353, 0x0356, 220},
    {0x0357, 0x0357, 230}, {0x0358, 0x0358, 232}, {0x0359, 0x035A, 220}, {0x035B, 0x035B, 230},
    {0x035C, 0x035C, 233}, {0x035D, 0x035E, 234}, {0x035F, 0x035F, 233}, {0x0360, 0x0361, 234},
    {0x0362, 0x0362, 233}, {0x0363, 0x036F, 230}, {0x0483, 0x0487, 230}, {0x1AB0, 0x1AB4, 230},
    {0x1AB5, 0x1ABA, 220}, {0x1ABB, 0x1ABC, 230}, {0x1ABD, 0x1ABD, 220}, {0x1ABF, 0x1AC0, 220},
    {0x1AC1, 0x1AC2, 230}, {0x1AC3, 0x1AC4, 220}, {0x1AC5, 0x1AC9, 230}, {0x1ACA, 0x1ACA, 220},
    {0x1ACB, 0x1ACE, 230}, {0x1DC0, 0x1DC1, 230}, {0x1DC2, 0x1DC2, 220}, {0x1DC3, 0x1DC9, 230},
    {0x1DCA, 0x1DCA, 220}, {0x1DCB, 0x1DCC, 230}, {0x1DCD, 0x1DCD, 234}, {0x1DCE, 0x1DCE, 214},
    {0x1DCF, 0x1DCF, 220}, {0x1DD0, 0x1DD0, 202}, {0x1DD1, 0x1DF5, 230}, {0x1DF6, 0x1DF6, 232},
    {0x1DF7, 0x1DF8, 228}, {0x1DF9, 0x1DF9, 220}, {0x1DFA, 0x1DFA, 218}, {0x1DFB, 0x1DFB, 230},
    {0x1DFC, 0x1DFC, 233}, {0x1DFD, 0x1DFD, 220}, {0x1DFE, 0x1DFE, 230}, {0x1DFF, 0x1DFF, 220},
    {0x20D0, 0x20D1, 230}, {0x20D2, 0x20D3, 1},   {0x20D4, 0x20D7, 230}, {0x20D8, 0x20DA, 1},
    {0x20DB, 0x20DC, 230}, {0x20E1, 0x20E1, 230}, {0x20E5, 0x20E6, 1},   {0x20E7, 0x20E7, 230},
    {0x20E8, 0x20E8, 220}, {0x20E9, 0x20E9, 230}, {0x20EA, 0x20EB, 1},   {0x20EC, 0x20EF, 220},
    {0x20F0, 0x20F0, 230}, {0x2DE0, 0x2DFF, 230}, {0xA66F, 0xA66F, 230}, {0xA674, 0xA67D, 230},
    {0xA69E, 0xA69F, 230}, {0xFE20, 0xFE26, 230}, {0xFE27, 0xFE2D, 220}, {0xFE2E, 0xFE2F, 230},
};

unsigned char CombiningClass(char32_t c) {
    if (c < kCombiningClasses[0].first) return 0; // most text, at no cost
    const auto* range = std::upper_bound(
        std::begin(kCombiningClasses), std::end(kCombiningClasses), c,
        [](char32_t wanted, const CombiningClassRange& entry) { return wanted < entry.first; });
    return range != std::begin(kCombiningClasses) && c <= (--range)->last ? range->value : 0;
}

// Every canonical composition whose first character has a 1251 form: the letters each mark composes
// with. Only the compositions below give characters that 1251 has.
struct MarkLetters {
    char32_t mark;
    std::u16string_view letters;
};
constexpr MarkLetters kCompositions[] = {
    {0x0300, u"AEINOUWYaeinouwyЕИеи"},
    {0x0301, u"ACEGIKLMNOPRSUWYZacegiklmnoprsuwyzГКгк"},
    {0x0302, u"ACEGHIJOSUWYZaceghijosuwyz"},
    {0x0303, u"AEINOUVYaeinouvy"},
    {0x0304, u"AEGIOUYaegiouyИУиу"},
    {0x0306, u"AEGIOUaegiouАЕЖИУаежиу"},
    {0x0307, u"ABCDEFGHIMNOPRSTWXYZabcdefghmnoprstwxyz"},
    {0x0308, u"AEHIOUWXYaehiotuwxyІАЕЖЗИОУЧЫЭаежзиоучыэі"},
    {0x0309, u"AEIOUYaeiouy"},
    {0x030A, u"AUauwy"},
    {0x030B, u"OUouУу"},
    {0x030C, u"ACDEGHIKLNORSTUZacdeghijklnorstuz"},
    {0x030F, u"AEIORUaeioru"},
    {0x0311, u"AEIORUaeioru"},
    {0x031B, u"OUou"},
    {0x0323, u"ABDEHIKLMNORSTUVWYZabdehiklmnorstuvwyz"},
    {0x0324, u"Uu"},
    {0x0325, u"Aa"},
    {0x0326, u"STst"},
    {0x0327, u"CDEGHKLNRSTcdeghklnrst"},
    {0x0328, u"AEIOUaeiou"},
    {0x032D, u"DELNTUdelntu"},
    {0x032E, u"Hh"},
    {0x0330, u"EIUeiu"},
    {0x0331, u"BDKLNRTZbdhklnrtz"},
    {0x0338, u"<=>"},
};

struct Composite {
    char16_t letter;
    char16_t mark;
    char16_t composite;
};
constexpr Composite kCp1251Composites[] = {
    {u'Г', 0x0301, u'Ѓ'}, {u'г', 0x0301, u'ѓ'}, {u'К', 0x0301, u'Ќ'}, {u'к', 0x0301, u'ќ'},
    {u'И', 0x0306, u'Й'}, {u'и', 0x0306, u'й'}, {u'У', 0x0306, u'Ў'}, {u'у', 0x0306, u'ў'},
    {u'Е', 0x0308, u'Ё'}, {u'е', 0x0308, u'ё'}, {u'І', 0x0308, u'Ї'}, {u'і', 0x0308, u'ї'},
};

// The characters that the normal form replaces by others that can reach 1251.
struct StandIn {
    char32_t character;
    std::u16string_view replacement;
};
constexpr StandIn kStandIns[] = {
    {0x0340, u"\u0300"}, {0x0341, u"\u0301"}, {0x0344, u"\u0308\u0301"}, {0x037E, u";"}, {0x0387, u"\u00B7"},
    {0x1FEF, u"`"},      {0x212A, u"K"},
};

// Builds catalog text from outside characters in their order: letters and combining marks composed
// as Unicode's normalization form C composes them (for every letter that has a 1251 form), then each
// character as its 1251 byte. What is left without a 1251 form becomes '?': a letter as one, with the
// marks on it, and a mark left on a kept letter.
class CatalogText {
public:
    explicit CatalogText(std::size_t size) { fText.reserve(size); }

    void Add(char32_t c) {
        const auto* standIn = std::find_if(std::begin(kStandIns), std::end(kStandIns),
                                           [c](const StandIn& entry) { return entry.character == c; });
        if (standIn != std::end(kStandIns)) {
            for (const char16_t replacement : standIn->replacement)
                Add(replacement);
            return;
        }
        if (const unsigned char combiningClass = CombiningClass(c)) return AddMark(c, combiningClass);
        const int byte = FindByte(c);
        fLetterAt = fText.size();
        fText += byte < 0 ? '?' : static_cast<char>(byte);
        fLetter = byte < 0 ? Letter::Lost : Letter::Kept;
        fKept = c;
        fBlocking.reset();
    }

    // ASCII characters, each its own 1251 byte and none of them a mark or a stand-in: the start of
    // most texts, often the whole, added in one step.
    template <class Text> void AddAscii(Text ascii) {
        if (ascii.empty()) return;
        fText.append(ascii.begin(), ascii.end());
        fLetterAt = fText.size() - 1;
        fLetter = Letter::Kept;
        fKept = static_cast<char32_t>(ascii.back());
        fBlocking.reset();
    }

    std::string Take() { return std::move(fText); }

private:
    // A mark composes with the kept letter unless a mark of its class is left between them; marks
    // of lower classes go first in the normal form and block nothing.
    void AddMark(char32_t mark, unsigned char combiningClass) {
        if (fLetter == Letter::Lost) return;
        if (fLetter == Letter::Kept && !fBlocking[combiningClass] && Composes(fKept, mark)) {
            const auto* composite = std::find_if(
                std::begin(kCp1251Composites), std::end(kCp1251Composites),
                [&](const Composite& entry) { return entry.letter == fKept && entry.mark == mark; });
            if (composite == std::end(kCp1251Composites)) {
                fText.resize(fLetterAt);
                fText += '?';
                fLetter = Letter::Lost;
                return;
            }
            fKept = composite->composite;
            fText[fLetterAt] = static_cast<char>(FindByte(fKept));
            return;
        }
        if (fLetter == Letter::Kept) fBlocking.set(combiningClass);
        fText += '?';
    }

    static bool Composes(char32_t letter, char32_t mark) {
        const auto* entry = std::find_if(std::begin(kCompositions), std::end(kCompositions),
                                         [&](const MarkLetters& e) { return e.mark == mark; });
        return entry != std::end(kCompositions) && letter <= 0xFFFF &&
               entry->letters.find(static_cast<char16_t>(letter)) != std::u16string_view::npos;
    }

    enum class Letter { None, Kept, Lost };

    std::string fText;
    Letter fLetter = Letter::None; // the last letter: none yet, kept as fKept, or lost
    std::size_t fLetterAt = 0;     // where its byte is in fText
    char32_t fKept = 0;
    std::bitset<256> fBlocking; // classes of the marks left on the kept letter
};

// The one way outside text becomes catalog text; `decode` reads one character from the front of
// the text, a malformed one as U+FFFD.
template <class Text> std::string ToCatalogText(Text text, DecodedChar (*decode)(Text)) {
    CatalogText result(text.size());
    const auto nonAscii = std::find_if(text.begin(), text.end(), [](auto c) {
        return static_cast<std::make_unsigned_t<decltype(c)>>(c) >= 0x80;
    });
    const auto ascii = static_cast<std::size_t>(nonAscii - text.begin());
    result.AddAscii(text.substr(0, ascii));
    text.remove_prefix(ascii);
    while (!text.empty()) {
        const DecodedChar decoded = decode(text);
        result.Add(decoded.valid ? decoded.codePoint : kReplacement);
        text.remove_prefix(decoded.length);
    }
    return result.Take();
}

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
    return ToCatalogText(text, DecodeUtf8);
}

std::u16string Cp1251ToUtf16(std::string_view text) {
    std::u16string result;
    result.reserve(text.size());
    for (char c : text)
        result += static_cast<char16_t>(ToUnicode(static_cast<unsigned char>(c)));
    return result;
}

std::string Utf16ToCp1251(std::u16string_view text) {
    return ToCatalogText(text, DecodeUtf16);
}

std::string TextFileBytesToCp1251(std::string_view bytes, std::optional<char> end) {
    // A spreadsheet's "Unicode text" is UTF-16 behind its byte order mark.
    if (const Utf16Order order = Utf16FileOrder(bytes); order != Utf16Order::None) {
        std::u16string text = Utf16FileText(bytes, order);
        if (end) text.resize(std::min(text.size(), text.find(char16_t(*end))));
        return Utf16ToCp1251(text);
    }
    // An ASCII byte is that character in UTF-8 and in 1251 alike, and what follows it is no text.
    if (end) bytes = bytes.substr(0, bytes.find(*end));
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
