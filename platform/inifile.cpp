#include "platform/inifile.h"

#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/numformat.h"
#include "platform/text.h"

#include <limits>
#include <optional>
#include <vector>

namespace platform {
namespace {

// The parsed bytes of an ini file. Names and values are compared and returned as 1251 text; the
// bytes themselves are UTF-8 when valid, else 1251, and new text is written in the same encoding.
// A UTF-16 file is parsed as its UTF-8 text and written back in UTF-16, in its own byte order.
class IniText {
public:
    explicit IniText(std::string bytes) : fUtf16(Utf16FileOrder(bytes)) {
        fBytes = fUtf16 == Utf16Order::None ? std::move(bytes) : Utf16ToUtf8(Utf16FileText(bytes, fUtf16));
        fUtf8 = IsValidUtf8(fBytes);
        Split();
    }

    struct Line {
        std::size_t begin; // offset of the text
        std::size_t end;   // offset past the text, before its line end
        std::size_t next;  // offset of the next line
    };

    // Where a key lies, or where it would go.
    struct Place {
        std::optional<std::size_t> sectionEnd; // past the section's last non-blank line
        std::optional<Line> key;               // the key's line
        std::string_view keyText;              // the key as the file spells it
        std::string_view value;                // its value, blanks removed
    };

    Place Find(std::string_view section, std::string_view key) const {
        Place place;
        bool inSection = false;
        for (const Line& line : fLines) {
            std::string_view text = TrimBlanks(View(line));
            if (const auto name = SectionName(text)) {
                if (inSection) break; // only the first section of that name counts
                inSection = SameText1251(*name, section);
                if (inSection) place.sectionEnd = line.next;
                continue;
            }
            if (!inSection || text.empty()) continue;
            place.sectionEnd = line.next;
            std::size_t equals = text.find('=');
            std::string_view name = TrimBlanks(text.substr(0, equals));
            if (equals != std::string_view::npos && SameText1251(Decode(name), key)) {
                place.key = line;
                place.keyText = name;
                place.value = TrimBlanks(text.substr(equals + 1));
                return place;
            }
        }
        return place;
    }

    bool HasSection(std::string_view section) const {
        for (const Line& line : fLines)
            if (const auto name = SectionName(TrimBlanks(View(line))); name && SameText1251(*name, section))
                return true;
        return false;
    }

    std::string Decode(std::string_view bytes) const {
        return fUtf8 ? Utf8ToCp1251(bytes) : std::string(bytes);
    }
    std::string Encode(std::string_view text) const { return fUtf8 ? Cp1251ToUtf8(text) : std::string(text); }

    // Sets the key to the value, adding the key and its section as needed.
    void Set(std::string_view section, std::string_view key, std::string_view value) {
        std::string eol = LineEnd();
        Place place = Find(section, key);
        if (place.key) {
            fBytes.replace(place.key->begin, place.key->end - place.key->begin,
                           std::string(place.keyText) + "=" + Encode(value));
        } else {
            std::string added = Encode(std::string(key) + "=" + std::string(value)) + eol;
            std::size_t at = place.sectionEnd.value_or(fBytes.size());
            if (!place.sectionEnd) added = Encode("[" + std::string(section) + "]") + eol + added;
            if (at == fBytes.size() && !fBytes.empty() && fBytes.back() != '\n') added = eol + added;
            fBytes.insert(at, added);
        }
        fLines.clear();
        Split();
    }

    // The bytes of the file for its parsed text, in the file's own encoding. A UTF-16 file's text
    // came from UTF-16 and from Encode, so it is valid UTF-8.
    std::string FileBytes() const {
        return fUtf16 == Utf16Order::None ? fBytes : Utf16FileBytes(Utf8ToUtf16(fBytes).value(), fUtf16);
    }

private:
    void Split() {
        std::size_t pos = fUtf8 && fBytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
        while (pos < fBytes.size()) {
            std::size_t lf = fBytes.find('\n', pos);
            std::size_t next = lf == std::string::npos ? fBytes.size() : lf + 1;
            std::size_t end = lf == std::string::npos ? fBytes.size() : lf;
            if (end > pos && fBytes[end - 1] == '\r') --end;
            fLines.push_back({pos, end, next});
            pos = next;
        }
    }

    // The name of the section a line opens; nothing for another line.
    std::optional<std::string> SectionName(std::string_view text) const {
        if (!text.starts_with('[')) return std::nullopt;
        text.remove_prefix(1);
        return Decode(TrimBlanks(text.substr(0, text.find(']'))));
    }

    std::string_view View(const Line& line) const {
        return std::string_view(fBytes).substr(line.begin, line.end - line.begin);
    }

    // The file's own line end, LF for a file that has none yet.
    std::string LineEnd() const {
        std::size_t lf = fBytes.find('\n');
        return lf != std::string::npos && lf > 0 && fBytes[lf - 1] == '\r' ? "\r\n" : "\n";
    }

    Utf16Order fUtf16;
    std::string fBytes;
    bool fUtf8 = false;
    std::vector<Line> fLines;
};

// The text reads see: the values set and not yet written where there are any, else the file's;
// nothing when the file cannot be read.
std::optional<IniText> Read(const std::filesystem::path& path, const IniText* pending) {
    if (pending) return *pending;
    try {
        return IniText(ReadWholeFile(path));
    } catch (const FileError&) {
        return std::nullopt;
    }
}

// The value of the key; nothing when the file, section or key is missing or unreadable.
std::optional<std::string> Lookup(const std::optional<IniText>& text, std::string_view section,
                                  std::string_view key) {
    if (!text) return std::nullopt;
    IniText::Place place = text->Find(section, key);
    if (!place.key) return std::nullopt;
    return text->Decode(place.value);
}

} // namespace

// The file's text with the values set since it was last written.
struct IniFile::Pending {
    IniText text;
};

IniFile::IniFile(std::filesystem::path path) : fPath(std::move(path)) {}
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

IniFile IniFile::OfBytes(std::string bytes) {
    IniFile held({});
    held.fPending = std::make_unique<Pending>(Pending{IniText(std::move(bytes))});
    return held;
}

bool IniFile::SectionExists(std::string_view section) const {
    const std::optional<IniText> text = Read(fPath, fPending ? &fPending->text : nullptr);
    return text && text->HasSection(section);
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    return Lookup(Read(fPath, fPending ? &fPending->text : nullptr), section, key).has_value();
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view aDefault) const {
    return Lookup(Read(fPath, fPending ? &fPending->text : nullptr), section, key)
        .value_or(std::string(aDefault));
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t aDefault) const {
    long long value = 0;
    if (!TryStrToInt(ReadString(section, key, ""), value) ||
        value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return aDefault;
    return static_cast<std::int32_t>(value);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool aDefault) const {
    return ReadInteger(section, key, aDefault ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double aDefault) const {
    double value = 0;
    return TryStrToFloat(ReadString(section, key, ""), value) ? value : aDefault;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    std::string line(value);
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    if (!fPending) {
        const NamedFile found = FindFile(fPath);
        std::string bytes = found.exists || found.error ? ReadWholeFile(fPath, found) : std::string();
        fPending = std::make_unique<Pending>(Pending{IniText(std::move(bytes))});
    }
    fPending->text.Set(section, key, line);
}

void IniFile::UpdateFile() {
    if (!fPending) return;
    if (fPath.empty()) throw FileError("Не удалось записать файл: текст только для чтения");
    WriteFileSafely(fPath, fPending->text.FileBytes(), Backup::None);
    fPending.reset();
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
    WriteString(section, key, FloatToStr(value));
}

} // namespace platform
