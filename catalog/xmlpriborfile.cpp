// The compressed XML device catalog: one zlib stream of a document
// <RAVINDO><PriborLib ...><Item type ...><Item row .../>...</Item>...</PriborLib></RAVINDO>
// whose attributes are named after the properties of the types and rows.
#include "catalog/catalogerror.h"
#include "catalog/storage.h"
#include "platform/ansipath.h"
#include "platform/cp1251.h"
#include "platform/numformat.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace catalog {

namespace {

using platform::Cp1251ToUtf8;
using platform::Utf8ToCp1251;

// One attribute of a type element. A triple value has no property of its own: it is reached
// through the triple's accessor and field.
struct TypeAttribute {
    std::string name;
    const Property<TPriborClass>* property = nullptr;
    TNaprC& (TPriborClass::*triple)() const = nullptr;
    double TNaprC::*field = nullptr;
    bool required = true;
};

// The attributes of a type element in file order: the value properties in declaration order, the
// second name written as "Name" and the fifteen triple values before Dy. What the table declares
// after the triples came later and may be missing from a file.
const std::vector<TypeAttribute>& TypeAttributes() {
    static const std::vector<TypeAttribute> attributes = [] {
        using Triple = TNaprC& (TPriborClass::*)() const;
        const std::pair<const char*, Triple> triples[] = {{"n", &TPriborClass::N},
                                                          {"m", &TPriborClass::m},
                                                          {"c", &TPriborClass::c},
                                                          {"p", &TPriborClass::p},
                                                          {"ag", &TPriborClass::ag}};
        const std::pair<const char*, double TNaprC::*> fields[] = {
            {"Vniz", &TNaprC::Vniz}, {"Vverx", &TNaprC::Vverx}, {"NizNiz", &TNaprC::NizNiz}};
        const auto all = TPriborClass::Properties().All();
        std::size_t lastObject = 0;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].kind == PropertyKind::Object) lastObject = i;

        std::vector<TypeAttribute> list;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const Property<TPriborClass>& property = all[i];
            if (property.kind == PropertyKind::Object) continue;
            if (property.name == "Dy")
                for (const auto& [prefix, triple] : triples)
                    for (const auto& [suffix, field] : fields)
                        list.push_back({std::string(prefix) + suffix, nullptr, triple, field, true});
            list.push_back({property.name == "name" ? "Name" : std::string(property.name), &property, nullptr,
                            nullptr, i < lastObject});
        }
        return list;
    }();
    return attributes;
}

// One attribute of a row element: the property, the fixed pattern of its number (none for the
// property kind's own form), whether a sectional row holds it in watts, and its place when read.
struct RowAttribute {
    std::string name;
    const Property<TPriborStr>* property;
    std::string_view pattern;
    bool watts;
    int readOrder;
};

const std::vector<RowAttribute>& RowAttributes() {
    static const std::vector<RowAttribute> attributes = [] {
        // Written with Tip before Prohodnoi, read with Prohodnoi before Tip: a row whose Tip
        // cannot be read keeps the Prohodnoi read before it.
        const std::tuple<std::string_view, std::string_view, bool, int> order[] = {
            {"Glub", "0", false, 0},   {"Mas", "0.#", false, 1}, {"Kwt", "0.###", true, 2},
            {"Litr", "", false, 3},    {"Name", "", false, 4},   {"Dlina", "0", false, 5},
            {"Visota", "0", false, 6}, {"Tip", "", false, 8},    {"Prohodnoi", "", false, 7},
            {"Enabled", "", false, 9}};
        std::vector<RowAttribute> list;
        for (const auto& [name, pattern, watts, readOrder] : order) {
            const Property<TPriborStr>* property = TPriborStr::Properties().Find(name);
            if (property == nullptr)
                throw std::logic_error("TPriborStr has no property " + std::string(name));
            list.push_back({std::string(name), property, pattern, watts, readOrder});
        }
        return list;
    }();
    return attributes;
}

// The row attributes in the order they are read.
const std::vector<const RowAttribute*>& RowAttributesRead() {
    static const std::vector<const RowAttribute*> attributes = [] {
        std::vector<const RowAttribute*> list;
        for (const RowAttribute& attribute : RowAttributes())
            list.push_back(&attribute);
        std::sort(list.begin(), list.end(),
                  [](const RowAttribute* a, const RowAttribute* b) { return a->readOrder < b->readOrder; });
        return list;
    }();
    return attributes;
}

// Sectional rows hold the output of one section; the file keeps it in watts.
constexpr double kWattsPerKilowatt = 1000;

// The kilowatts of aWatts, read from its text: the same digits a thousandth as large are exact,
// where the division of the watts read may miss by a bit. A text with an exponent of its own is
// divided.
double KilowattsFromWatts(double aWatts, std::string_view aText) {
    double kilowatts = 0;
    if (platform::TryStrToFloat(std::string(aText) + "e-3", kilowatts, ",.")) return kilowatts;
    return aWatts / kWattsPerKilowatt;
}

std::string NumberText(double aValue, std::string_view aPattern) {
    return aPattern.empty() ? platform::FloatToStr(aValue) : platform::FormatFloat(aPattern, aValue);
}

std::string ValueText(const PropertyValue& aValue, PropertyKind aKind, std::string_view aPattern) {
    switch (aKind) {
    case PropertyKind::Text:
        return Cp1251ToUtf8(std::get<std::string>(aValue));
    case PropertyKind::Integer:
    case PropertyKind::Byte:
        return std::to_string(std::get<std::int32_t>(aValue));
    case PropertyKind::Boolean:
        return std::get<bool>(aValue) ? "true" : "false";
    case PropertyKind::Float:
    case PropertyKind::Date:
    case PropertyKind::Object:
        break;
    }
    return NumberText(std::get<double>(aValue), aPattern);
}

[[noreturn]] void BadValue(const char* aName, std::string_view aText, const char* aKind) {
    throw CatalogError("значение атрибута " + std::string(aName) + " \"" + std::string(aText) + "\" не " +
                       aKind);
}

// A number with the comma or the point as decimal separator (the point is in force while reading).
double ReadNumber(const char* aName, std::string_view aText) {
    double value = 0;
    if (platform::TryStrToFloat(aText, value, ",.")) return value;
    std::string withPoint(aText);
    std::replace(withPoint.begin(), withPoint.end(), ',', '.');
    // What the writer makes of values out of the ordinary must read back: NaN, infinities, and
    // the extremes of the double range, which 15 digits round to just beyond it.
    const char* end = withPoint.data() + withPoint.size();
    const auto [stop, error] = std::from_chars(withPoint.data(), end, value);
    if (stop != end || (error != std::errc{} && error != std::errc::result_out_of_range))
        BadValue(aName, aText, "число");
    if (error == std::errc::result_out_of_range) {
        // Beyond the range: the largest double for a text with a non-negative exponent, else zero.
        const std::size_t e = withPoint.find_first_of("eE");
        const bool huge = e == std::string::npos || withPoint[e + 1] != '-';
        value = huge ? std::numeric_limits<double>::max() : 0.0;
        if (withPoint.front() == '-') value = -value;
    }
    return value;
}

std::int32_t ReadInteger(const char* aName, std::string_view aText) {
    long long value = 0;
    if (!platform::TryStrToInt(aText, value) || value < INT32_MIN || value > INT32_MAX)
        BadValue(aName, aText, "целое число");
    return static_cast<std::int32_t>(value);
}

// "true" or "false" in any case, or a number that is true unless 0.
bool ReadBoolean(const char* aName, std::string_view aText) {
    // Looked for as written first: the case-blind comparison costs more.
    if (aText == "true" || platform::SameText1251(aText, "true")) return true;
    if (aText == "false" || platform::SameText1251(aText, "false")) return false;
    double value = 0;
    try {
        value = ReadNumber(aName, aText);
    } catch (const CatalogError&) {
        BadValue(aName, aText, "логическое значение");
    }
    return value != 0;
}

PropertyValue ReadValue(const char* aName, std::string_view aText, PropertyKind aKind) {
    switch (aKind) {
    case PropertyKind::Text:
        return Utf8ToCp1251(aText);
    case PropertyKind::Integer:
    case PropertyKind::Byte: // the property keeps the low 8 bits
        return ReadInteger(aName, aText);
    case PropertyKind::Boolean:
        return ReadBoolean(aName, aText);
    case PropertyKind::Float:
    case PropertyKind::Date:
    case PropertyKind::Object:
        break;
    }
    return ReadNumber(aName, aText);
}

// Compared byte by byte here: names are short, and most of them match.
bool SameName(std::string_view aName, std::string_view aOther) {
    if (aName.size() != aOther.size()) return false;
    for (std::size_t i = 0; i < aName.size(); ++i)
        if (aName[i] != aOther[i]) return false;
    return true;
}

// Whether the element holds exactly these attributes in this order, as the writer makes it.
template <class Attribute>
bool InWrittenOrder(const XmlElement& aElement, const std::vector<Attribute>& aAttributes) {
    return aElement.attributes.size() == aAttributes.size() &&
           std::equal(aAttributes.begin(), aAttributes.end(), aElement.attributes.begin(),
                      [](const Attribute& aAttribute, const XmlAttribute& aRead) {
                          return SameName(aAttribute.name, aRead.name);
                      });
}

// Finds attributes by name, looking first after the previous one found: files hold them in the
// order they are asked for, so each lookup costs one comparison.
class AttributeFinder {
public:
    explicit AttributeFinder(const XmlElement& aElement) : fElement(aElement) {}

    // The attribute's text, or null when it is missing.
    const std::string_view* Find(std::string_view aName) {
        const auto& attributes = fElement.attributes;
        for (std::size_t i = fNext; i < attributes.size(); ++i)
            if (Found(i, aName)) return &attributes[i].value;
        for (std::size_t i = 0; i < fNext && i < attributes.size(); ++i)
            if (Found(i, aName)) return &attributes[i].value;
        return nullptr;
    }

    // The attribute's text; raises when it is missing.
    std::string_view Required(std::string_view aName) {
        const std::string_view* text = Find(aName);
        if (text == nullptr)
            throw CatalogError("у элемента " + std::string(fElement.name) + " нет атрибута " +
                               std::string(aName));
        return *text;
    }

private:
    bool Found(std::size_t aIndex, std::string_view aName) {
        if (!SameName(fElement.attributes[aIndex].name, aName)) return false;
        fNext = aIndex + 1;
        return true;
    }

    const XmlElement& fElement;
    std::size_t fNext = 0;
};

// The decimal separator is the point while a document is read and the comma afterwards, whatever
// it was before and however the read ends. A read given up for the XML parser leaves it as it was.
class PointWhileReading {
public:
    PointWhileReading() : fBefore(platform::DecimalSeparator()) { platform::SetDecimalSeparator('.'); }
    ~PointWhileReading() { platform::SetDecimalSeparator(fGivenUp ? fBefore : ','); }
    PointWhileReading(const PointWhileReading&) = delete;
    PointWhileReading& operator=(const PointWhileReading&) = delete;
    void GiveUp() { fGivenUp = true; }

private:
    const char fBefore;
    bool fGivenUp = false;
};

// The encoding that a document in an 8-bit encoding names in its declaration
// (<?xml version="1.0" encoding="windows-1251"?>); empty when it names none. A UTF-8 byte-order
// mark names UTF-8; UTF-16 and UTF-32 documents have no 8-bit declaration and name none here.
std::string_view DeclaredEncoding(std::string_view aXml) {
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (aXml.starts_with(kUtf8Mark)) return "UTF-8";
    if (!aXml.starts_with("<?xml")) return {};
    constexpr std::size_t kLongestDeclaration = 256;
    std::string_view declaration = aXml.substr(0, std::min(aXml.find("?>"), kLongestDeclaration));
    const std::size_t name = declaration.find("encoding");
    if (name == std::string_view::npos) return {};
    declaration.remove_prefix(name + std::strlen("encoding"));
    const auto skipBlanks = [&declaration] {
        while (!declaration.empty() && std::strchr(" \t\r\n", declaration.front()) != nullptr)
            declaration.remove_prefix(1);
    };
    skipBlanks();
    if (!declaration.starts_with('=')) return declaration; // named in its error as it stands
    declaration.remove_prefix(1);
    skipBlanks();
    if (declaration.empty() || (declaration.front() != '"' && declaration.front() != '\''))
        return declaration;
    const char quote = declaration.front();
    declaration.remove_prefix(1);
    return declaration.substr(0, declaration.find(quote));
}

// A name read from a file, fit for a message: bytes outside printable ASCII become '?'.
std::string Printable(std::string_view aText) {
    std::string text(aText);
    for (char& ch : text)
        if (ch < ' ' || ch > '~') ch = '?';
    return text;
}

// Element names and catalog attributes of the file.
constexpr const char* kRoot = "RAVINDO";
constexpr const char* kPriborLib = "PriborLib";
constexpr const char* kItem = "Item";
constexpr const char* kDateFormat = "df";
constexpr const char* kFileDate = "filedate";
constexpr const char* kAuthor = "author";
constexpr const char* kKomentar = "Komentar";

// Byte classes of the scanner below: what may start a name, what may continue it, and what ends a
// plain run of an attribute value (its quote, an escape, and what the parser would change there or
// refuse).
using ByteClass = std::array<bool, 256>;
constexpr ByteClass MakeByteClass(bool aLetters, bool aDigits, std::string_view aOthers) {
    ByteClass table{};
    for (int ch = 0; ch < 256; ++ch)
        table[ch] = (aLetters && ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_')) ||
                    (aDigits && ch >= '0' && ch <= '9');
    for (const char ch : aOthers)
        table[static_cast<unsigned char>(ch)] = true;
    return table;
}
constexpr ByteClass kNameStart = MakeByteClass(true, false, "");
constexpr ByteClass kNameChar = MakeByteClass(true, true, "");
constexpr ByteClass kValueStop = MakeByteClass(false, false, std::string_view("\"&<\t\n\r\0", 7));
// What the writer escapes in an attribute value: its quote, '&', '<' and the control characters.
constexpr ByteClass kEscaped = [] {
    ByteClass table = MakeByteClass(false, false, "\"&<");
    for (int ch = 0; ch < ' '; ++ch)
        table[ch] = true;
    return table;
}();

// The text of a document as the writer makes it: the declaration without an encoding, a root
// element without attributes whose first child is PriborLib, types and rows as elements with plain
// names (letters, digits and '_'), attributes in double quotes after a blank and only the escapes
// the writer makes, whitespace between tags and nothing else. The XML parser reads every such text
// to the same elements and values; any other text is left to it (Unusual).
class WrittenXmlScanner {
public:
    struct Unusual {};

    // A string's text ends in '\0', which stops every run of the scanner.
    explicit WrittenXmlScanner(const std::string& aXml) : fText(aXml) {}

    // Hands over the PriborLib element, each type element (aType returns what its rows are given)
    // and each row element, in document order.
    template <class PriborLib, class Type, class Row> void Walk(PriborLib aPriborLib, Type aType, Row aRow) {
        Head(aPriborLib);
        Types(aType, aRow);
    }

    // The declaration, the root and the start tag of PriborLib, which goes to aPriborLib.
    template <class PriborLib> void Head(PriborLib aPriborLib) {
        Expect("<?xml version=\"1.0\"?>");
        SkipBlanks();
        Expect("<");
        fRoot = Name();
        Expect(">");
        SkipBlanks();
        fTypesFollow = Start();
        if (fElement.name != kPriborLib) throw Unusual{};
        aPriborLib(fElement);
    }

    // The types from here on with their rows, and the end of the document; or, given a part's
    // end, the types up to it, which must lie just after a type's end tag.
    template <class Type, class Row>
    void Types(Type aType, Row aRow, std::size_t aPartEnd = std::string::npos) {
        while (fTypesFollow && fAt < aPartEnd && !Closing(kPriborLib)) {
            const bool typeOpen = Start();
            const std::string_view typeName = fElement.name;
            auto* type = aType(fElement);
            while (typeOpen && !Closing(typeName)) {
                if (Start()) throw Unusual{}; // a row holds no elements
                aRow(fElement, type);
            }
        }
        if (aPartEnd != std::string::npos) {
            if (fAt != aPartEnd) throw Unusual{};
            return;
        }
        if (!Closing(fRoot)) throw Unusual{};
        SkipBlanks();
        if (fAt != fText.size()) throw Unusual{};
    }

    // Goes on from aAt, just after a type's end tag, as though the types before it had been read.
    void SkipTo(std::size_t aAt) { fAt = aAt; }

    // Where a long text can be read in two parts: just after the end tag of a type about halfway,
    // where another type begins; npos where there is no such place. A text the scanner reads has
    // '<' only in its tags, and of its elements only types, PriborLib and the root have end tags.
    static std::size_t Middle(const std::string& aXml) {
        std::size_t end = aXml.find("</", aXml.size() / 2);
        if (end != std::string::npos) end = aXml.find('>', end);
        if (end == std::string::npos) return std::string::npos;
        const std::size_t next = aXml.find_first_not_of(" \t\r\n", end + 1);
        if (next == std::string::npos || aXml[next] != '<' ||
            !kNameStart[static_cast<unsigned char>(aXml[next + 1])])
            return std::string::npos;
        return end + 1;
    }

    // Whether the whole text is one the scanner reads.
    bool Usual() {
        try {
            Walk([](const XmlElement&) {}, [](const XmlElement&) -> void* { return nullptr; },
                 [](const XmlElement&, void*) {});
        } catch (const Unusual&) {
            return false;
        }
        return true;
    }

private:
    unsigned char Byte(std::size_t aAt) const { return static_cast<unsigned char>(fText.data()[aAt]); }

    // The end of the run of bytes from aAt whose class is aInClass.
    std::size_t Run(const ByteClass& aClass, std::size_t aAt, bool aInClass = true) const {
        const auto* text = reinterpret_cast<const unsigned char*>(fText.data());
        while (aClass[text[aAt]] == aInClass)
            ++aAt;
        return aAt;
    }
    char Peek() const { return fText.data()[fAt]; } // '\0' at the end of the text

    void Expect(std::string_view aText) {
        if (fText.substr(fAt, aText.size()) != aText) throw Unusual{};
        fAt += aText.size();
    }

    void SkipBlanks() {
        while (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n')
            ++fAt;
    }

    std::string_view Name() {
        const std::size_t start = fAt;
        if (!kNameStart[Byte(fAt)]) throw Unusual{};
        // The text ends in '\0', which no name holds.
        fAt = Run(kNameChar, fAt + 1);
        return fText.substr(start, fAt - start);
    }

    // An element's start tag into fElement; true when content follows, false for "/>".
    bool Start() {
        SkipBlanks();
        Expect("<");
        fElement.name = Name();
        fAttributes.clear();
        fDecoded.clear();
        fDecodedAt.clear();
        while (Peek() == ' ') {
            ++fAt;
            if (Peek() == '/' || Peek() == '>') break;
            const std::string_view name = Name();
            Expect("=\"");
            fAttributes.push_back({name, Value()});
        }
        // Decoded values are pointed at once their buffer has stopped growing.
        for (const auto& [attribute, offset] : fDecodedAt)
            fAttributes[attribute].value =
                std::string_view(fDecoded).substr(offset, fAttributes[attribute].value.size());
        fElement.attributes = fAttributes;
        if (Peek() == '>') {
            ++fAt;
            return true;
        }
        Expect("/>");
        return false;
    }

    // True after the end tag of that name; false when something else comes first.
    bool Closing(std::string_view aName) {
        SkipBlanks();
        if (fText.substr(fAt, 2) != "</") return false;
        fAt += 2;
        if (Name() != aName) throw Unusual{};
        Expect(">");
        return true;
    }

    // An attribute value up to its closing quote: a view of the text, or for a value with escapes
    // its length, the decoded text going to fDecoded.
    std::string_view Value() {
        const std::size_t start = fAt;
        fAt = Run(kValueStop, fAt, false); // the text ends in '\0', which stops the run
        if (Peek() == '"') return fText.substr(start, fAt++ - start);
        const std::size_t offset = fDecoded.size();
        fDecoded.append(fText.substr(start, fAt - start));
        while (Peek() == '&') {
            fDecoded.push_back(Escape());
            const std::size_t plain = fAt;
            fAt = Run(kValueStop, fAt, false);
            fDecoded.append(fText.substr(plain, fAt - plain));
        }
        if (Peek() != '"') throw Unusual{};
        ++fAt;
        fDecodedAt.emplace_back(fAttributes.size(), offset);
        return fText.substr(start, fDecoded.size() - offset); // its length; Start points it at fDecoded
    }

    // The character of an escape: the five named ones and character references below 128.
    char Escape() {
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        const std::string_view rest = fText.substr(fAt);
        for (const auto& [text, ch] : kNamed)
            if (rest.starts_with(text)) {
                fAt += text.size();
                return ch;
            }
        const bool hex = rest.starts_with("&#x");
        if (!hex && !rest.starts_with("&#")) throw Unusual{};
        const std::size_t digits = hex ? 3 : 2;
        unsigned code = 0;
        const char* end = rest.data() + rest.size();
        const auto [stop, error] = std::from_chars(rest.data() + digits, end, code, hex ? 16 : 10);
        if (error != std::errc{} || stop == rest.data() + digits || stop == end || *stop != ';' ||
            code == 0 || code >= 0x80)
            throw Unusual{};
        fAt += static_cast<std::size_t>(stop - rest.data()) + 1;
        return static_cast<char>(code);
    }

    const std::string_view fText;
    std::size_t fAt = 0;
    std::string_view fRoot;
    bool fTypesFollow = false; // PriborLib has content
    std::vector<XmlAttribute> fAttributes;
    std::string fDecoded;                                        // values with escapes, decoded
    std::vector<std::pair<std::size_t, std::size_t>> fDecodedAt; // their attributes and offsets
    XmlElement fElement;
};

// Texts from this long on are read and written in two parts at once.
constexpr std::size_t kLongText = 1 << 20;

// Runs aSecond on a thread of its own while aFirst runs on this one, and hands back what aSecond
// raised; what aFirst raises goes on once aSecond has ended.
template <class First, class Second> std::exception_ptr AtOnce(First aFirst, Second aSecond) {
    std::exception_ptr raised;
    std::jthread other([&aSecond, &raised] {
        try {
            aSecond();
        } catch (...) {
            raised = std::current_exception();
        }
    });
    aFirst();
    // Joined before the result is read: returning `raised` may copy it, and the other thread may
    // still be writing it.
    other.join();
    return raised;
}

} // namespace

struct TStoragePriborLib::XmlRead {
    bool started = false; // the PriborLib element was read
    std::unique_ptr<TPriborClassList> items = std::make_unique<TPriborClassList>();
    double timeChange = 0;
    std::optional<std::string> author;
    std::string komentary;
};

void TStoragePriborLib::CommitXmlRead(XmlRead& aRead, bool aWhole) {
    if (!aRead.started) return;
    FData->SetItems(std::move(aRead.items));
    FData->SetTimeChange(aRead.timeChange);
    if (aRead.author) FData->SetAuthor(std::move(*aRead.author));
    FData->SetKomentary(std::move(aRead.komentary));
    FData->SetPartlyRead(!aWhole);
}

bool TStoragePriborLib::OpenXml(std::string_view aBytes) {
    std::string xml;
    DecompressStream(aBytes, xml);
    const std::string_view declared = DeclaredEncoding(xml);
    pugi::xml_encoding encoding = pugi::encoding_auto; // no declaration: by the first bytes
    if (platform::SameText1251(declared, "windows-1251") || platform::SameText1251(declared, "cp1251"))
        xml = Cp1251ToUtf8(xml);
    else if (platform::SameText1251(declared, "ISO-8859-1") || platform::SameText1251(declared, "latin1"))
        encoding = pugi::encoding_latin1;
    else if (!declared.empty() && !platform::SameText1251(declared, "UTF-8") &&
             !platform::SameText1251(declared, "utf8"))
        throw EncodingError("кодировка " + Printable(declared) + " не поддерживается");
    XmlRead read;
    try {
        if (!declared.empty() || !LoadWrittenXml(xml, read)) {
            pugi::xml_document document;
            // Parsed in place: the document points into xml, which outlives it.
            const pugi::xml_parse_result result =
                document.load_buffer_inplace(xml.data(), xml.size(), pugi::parse_default, encoding);
            if (!result)
                throw CatalogError(std::string("ошибка XML: ") + result.description() + " на смещении " +
                                   std::to_string(result.offset));
            const PointWhileReading point;
            LoadXmlDocument(document, read);
        }
    } catch (const CatalogError&) {
        CommitXmlRead(read, false);
        throw;
    }
    CommitXmlRead(read, true);
    return true;
}

bool TStoragePriborLib::LoadWrittenXml(const std::string& aXml, XmlRead& aRead) {
    PointWhileReading point;
    const auto typesInto = [this](XmlRead& aInto) {
        return [this, &aInto](const XmlElement& aElement) { return &LoadXmlPriborClass(aElement, aInto); };
    };
    const auto row = [](const XmlElement& aElement, TPriborClass* aPribor) {
        LoadXmlPriborStr(aElement, *aPribor);
    };
    try {
        WrittenXmlScanner first(aXml);
        first.Head([this, &aRead](const XmlElement& aElement) { LoadXmlPriborLib(aElement, aRead); });
        const std::size_t middle =
            aXml.size() < kLongText ? std::string::npos : WrittenXmlScanner::Middle(aXml);
        if (middle == std::string::npos) {
            first.Types(typesInto(aRead), row);
            return true;
        }
        XmlRead second;
        const std::exception_ptr secondError = AtOnce([&] { first.Types(typesInto(aRead), row, middle); },
                                                      [&] {
                                                          WrittenXmlScanner rest(aXml);
                                                          rest.Head([](const XmlElement&) {});
                                                          rest.SkipTo(middle);
                                                          rest.Types(typesInto(second), row);
                                                      });
        // The first part read whole: the second's types follow, as far as it got.
        std::move(second.items->begin(), second.items->end(), std::back_inserter(*aRead.items));
        if (secondError) std::rethrow_exception(secondError);
        return true;
    } catch (const WrittenXmlScanner::Unusual&) {
    } catch (const CatalogError&) {
        // A bad value is the document's error when the parser reads the same text; further on
        // the text may be one it reads otherwise or refuses.
        if (WrittenXmlScanner(aXml).Usual()) throw;
    }
    aRead = XmlRead{};
    point.GiveUp();
    return false;
}

void TStoragePriborLib::LoadXmlDocument(const pugi::xml_document& aDocument, XmlRead& aRead) {
    const pugi::xml_node priborLib = aDocument.document_element().child(kPriborLib);
    if (!priborLib) throw CatalogError(std::string("нет элемента ") + kPriborLib);
    std::vector<XmlAttribute> attributes;
    const auto element = [&attributes](const pugi::xml_node& aNode) {
        attributes.clear();
        for (pugi::xml_attribute attribute = aNode.first_attribute(); attribute;
             attribute = attribute.next_attribute())
            attributes.push_back({attribute.name(), attribute.value()});
        return XmlElement{aNode.name(), attributes};
    };
    LoadXmlPriborLib(element(priborLib), aRead);
    for (pugi::xml_node item = priborLib.first_child(); item; item = item.next_sibling()) {
        if (item.type() != pugi::node_element) continue;
        TPriborClass& pribor = LoadXmlPriborClass(element(item), aRead);
        for (pugi::xml_node row = item.first_child(); row; row = row.next_sibling())
            if (row.type() == pugi::node_element) LoadXmlPriborStr(element(row), pribor);
    }
}

void TStoragePriborLib::LoadXmlPriborLib(const XmlElement& aElement, XmlRead& aRead) {
    aRead.started = true;
    // The first attribute of the name, as a document model finds it.
    const auto attribute = [&aElement](std::string_view aName) -> const std::string_view* {
        for (const XmlAttribute& attribute : aElement.attributes)
            if (attribute.name == aName) return &attribute.value;
        return nullptr;
    };
    const auto text = [&attribute](std::string_view aName) {
        const std::string_view* value = attribute(aName);
        return value ? *value : std::string_view();
    };
    if (!platform::TryStrToDate(text(kFileDate), text(kDateFormat), aRead.timeChange)) aRead.timeChange = 0;
    if (const std::string_view* author = attribute(kAuthor)) aRead.author = Utf8ToCp1251(*author);
    aRead.komentary = Utf8ToCp1251(text(kKomentar));
}

TPriborClass& TStoragePriborLib::LoadXmlPriborClass(const XmlElement& aElement, XmlRead& aRead) {
    TPriborClass& pribor = *aRead.items->emplace_back(FData->NewPriborClass());
    AttributeFinder finder(aElement);
    for (const TypeAttribute& attribute : TypeAttributes()) {
        const char* name = attribute.name.c_str();
        if (attribute.property == nullptr) {
            (pribor.*attribute.triple)().*attribute.field = ReadNumber(name, finder.Required(attribute.name));
        } else if (attribute.required) {
            attribute.property->set(
                pribor, ReadValue(name, finder.Required(attribute.name), attribute.property->kind));
        } else if (const std::string_view* present = finder.Find(attribute.name)) {
            attribute.property->set(pribor, ReadValue(name, *present, attribute.property->kind));
        }
    }
    return pribor;
}

void TStoragePriborLib::LoadXmlPriborStr(const XmlElement& aElement, TPriborClass& aPriborClass) {
    TPriborStr& row = *aPriborClass.Add(false);
    // A row as the writer makes it is read by place, any other by name: read in another order than
    // written, the names would cost a search each.
    const bool written = InWrittenOrder(aElement, RowAttributes());
    AttributeFinder finder(aElement);
    std::string_view watts;
    for (const RowAttribute* attribute : RowAttributesRead()) {
        const std::string_view text = written ? aElement.attributes[attribute - RowAttributes().data()].value
                                              : finder.Required(attribute->name);
        attribute->property->set(row, ReadValue(attribute->name.c_str(), text, attribute->property->kind));
        if (attribute->watts) watts = text;
    }
    if (row.Tip() == kSectionTip) row.SetKwt(KilowattsFromWatts(row.Kwt(), watts));
}

void TStoragePriborLib::Save(const std::filesystem::path& aFileName) {
    std::string bytes;
    try {
        bytes = SaveBytes();
    } catch (const CatalogError& error) {
        throw CatalogError("Не удалось сохранить файл: " + platform::PathToUtf8(aFileName) + " (" +
                           error.what() + ")");
    }
    WriteWithBackup(aFileName, bytes);
}

// Writes elements as text the way a document serialiser does without indentation: attribute values
// in double quotes with '&', '<', '"' and control characters escaped, an element without content
// closed by "/>". A value ends at a NUL byte, which no XML text holds.
class TStoragePriborLib::XmlText {
public:
    explicit XmlText(std::string& aText) : fText(aText) {}

    void Start(std::string_view aName) {
        fText += '<';
        fText += aName;
    }
    void Attribute(std::string_view aName, std::string_view aValue) {
        ((fText += ' ') += aName) += "=\"";
        for (std::size_t at = 0; at < aValue.size();) {
            std::size_t plain = at;
            while (plain < aValue.size() && !kEscaped[static_cast<unsigned char>(aValue[plain])])
                ++plain;
            fText.append(aValue, at, plain - at);
            if (plain == aValue.size() || aValue[plain] == '\0') break;
            Escape(aValue[plain]);
            at = plain + 1;
        }
        fText += '"';
    }
    // Ends the start tag of an element with content, which End closes.
    void Content() { fText += '>'; }
    // Ends the start tag of an element without content.
    void Empty() { fText += "/>"; }
    void End(std::string_view aName) { ((fText += "</") += aName) += '>'; }

private:
    void Escape(char aChar) {
        switch (aChar) {
        case '&':
            fText += "&amp;";
            break;
        case '<':
            fText += "&lt;";
            break;
        case '"':
            fText += "&quot;";
            break;
        default: // a control character, as two decimal digits
            ((fText += "&#") += static_cast<char>('0' + aChar / 10)) += static_cast<char>('0' + aChar % 10);
            fText += ';';
        }
    }

    std::string& fText;
};

std::string TStoragePriborLib::SaveBytes() const {
    std::string compressed;
    ComressStream(BuildXmlDocument(*FData), compressed, TCompressionLevel::clFastest);
    return compressed;
}

std::string TStoragePriborLib::BuildXmlDocument(const TPriborLib& aPriborLib) const {
    // Room for a typical type and its rows spares most regrowth of the text.
    constexpr std::size_t kTypicalType = 1500, kTypicalRow = 160;
    std::size_t rows = 0;
    for (const auto& pribor : aPriborLib.Items())
        rows += pribor->Items().size();
    const std::size_t expected = aPriborLib.Items().size() * kTypicalType + rows * kTypicalRow;
    std::string text;
    text.reserve(expected);
    text += "<?xml version=\"1.0\"?>";
    XmlText xml(text);
    xml.Start(kRoot);
    xml.Content();
    xml.Start(kPriborLib);
    xml.Attribute(kDateFormat, platform::ShortDateFormat());
    xml.Attribute(kFileDate, platform::DateToStr(platform::Today()));
    if (std::string author; GetCurrentUserName(author)) xml.Attribute(kAuthor, author);
    xml.Attribute(kKomentar, Cp1251ToUtf8(aPriborLib.Komentary()));
    const TPriborClassList& items = aPriborLib.Items();
    if (items.empty()) {
        xml.Empty();
    } else {
        xml.Content();
        const auto types = [&items](XmlText& aXml, std::size_t aFirst, std::size_t aEnd) {
            for (std::size_t i = aFirst; i < aEnd; ++i)
                SaveXmlPriborClass(aXml, *items[i]);
        };
        if (expected < kLongText) {
            types(xml, 0, items.size());
        } else {
            // The second half of the types goes to a text of its own, appended when both are done.
            const std::size_t middle = items.size() / 2;
            std::string rest;
            XmlText restXml(rest);
            if (const std::exception_ptr error = AtOnce([&] { types(xml, 0, middle); },
                                                        [&] {
                                                            rest.reserve(expected / 2);
                                                            types(restXml, middle, items.size());
                                                        }))
                std::rethrow_exception(error);
            text += rest;
        }
        xml.End(kPriborLib);
    }
    xml.End(kRoot);
    return text;
}

void TStoragePriborLib::SaveXmlPriborClass(XmlText& aItem, const TPriborClass& aPriborClass) {
    // Triple values are fixed numbers; the other numbers of a type are general ones.
    constexpr std::string_view kTriplePattern = "0.####";
    aItem.Start(kItem);
    for (const TypeAttribute& attribute : TypeAttributes()) {
        if (attribute.property == nullptr)
            aItem.Attribute(attribute.name,
                            NumberText((aPriborClass.*attribute.triple)().*attribute.field, kTriplePattern));
        else
            aItem.Attribute(attribute.name,
                            ValueText(attribute.property->get(aPriborClass), attribute.property->kind, {}));
    }
    if (aPriborClass.Items().empty()) {
        aItem.Empty();
        return;
    }
    aItem.Content();
    for (const auto& row : aPriborClass.Items())
        SaveXmlPriborStr(aItem, *row);
    aItem.End(kItem);
}

void TStoragePriborLib::SaveXmlPriborStr(XmlText& aItem, const TPriborStr& aPriborStr) {
    aItem.Start(kItem);
    for (const RowAttribute& attribute : RowAttributes()) {
        PropertyValue value = attribute.property->get(aPriborStr);
        if (attribute.watts && aPriborStr.Tip() == kSectionTip)
            value = std::get<double>(value) * kWattsPerKilowatt;
        aItem.Attribute(attribute.name, ValueText(value, attribute.property->kind, attribute.pattern));
    }
    aItem.Empty();
}

} // namespace catalog
