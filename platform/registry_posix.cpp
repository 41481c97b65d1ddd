// Each hive is one text file in the export format of the Windows registry editor, so that it can be
// read, compared and edited by hand. The file is UTF-8 (the editor's own exports are UTF-16LE).
// Writers hold an flock on a lock file beside the hive across read-modify-write and replace the hive
// by a rename, so readers need no lock and two processes never lose each other's updates.
#include "platform/registry.h"

#include "platform/files.h"
#include "platform/specialfolders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// Value types as the system numbers them.
constexpr std::uint32_t kString = 1;
constexpr std::uint32_t kExpandString = 2;
constexpr std::uint32_t kBinary = 3;
constexpr std::uint32_t kInteger = 4;

// A value keeps its data as the system stores it: strings as UTF-16LE with a closing NUL.
struct Value {
    std::u16string name;
    std::uint32_t type = kBinary;
    std::string data;
};

// A key by its path below the hive's root, components joined by backslashes.
struct Key {
    std::u16string path;
    std::vector<Value> values;
};

struct Hive {
    std::vector<Key> keys; // parents before their children, as in an export
};

// --- text ---------------------------------------------------------------------------------------

// Case folding of the letters names are written in (Latin, Latin-1, Cyrillic).
char16_t FoldCase(char16_t c) {
    if (c >= u'a' && c <= u'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Strict UTF-8 to UTF-16; false on any malformed sequence.
bool Utf8ToUtf16(std::string_view in, std::u16string& out) {
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    for (std::size_t i = 0; i < in.size();) {
        const auto lead = static_cast<unsigned char>(in[i]);
        std::size_t length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1, c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, c = lead & 0x07;
        } else {
            return false;
        }
        if (length > in.size() - i) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(in[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        if (c < kSmallest[length] || c > 0x10FFFF || IsSurrogate(c)) return false;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return true;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
        else if (IsSurrogate(c))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A text the file can hold between quotes: no control characters, no lone surrogates.
bool IsPlainText(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x20) return false;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            ++i;
        else if (IsSurrogate(c))
            return false;
    }
    return true;
}

std::string StringData(std::u16string_view text) {
    std::string data;
    for (const char16_t c : text) {
        data += static_cast<char>(c & 0xFF);
        data += static_cast<char>(c >> 8);
    }
    return data.append(2, '\0');
}

// The text of string data, up to its first NUL.
std::u16string DataToString(std::string_view data) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const auto c = static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                             static_cast<unsigned char>(data[i + 1]) << 8);
        if (c == 0) break;
        text += c;
    }
    return text;
}

std::string IntegerData(std::uint32_t number) {
    std::string data;
    for (int shift = 0; shift < 32; shift += 8)
        data += static_cast<char>(number >> shift & 0xFF);
    return data;
}

std::uint32_t DataToInteger(std::string_view data) {
    std::uint32_t number = 0;
    for (auto i = data.size(); i-- > 0;)
        number = number << 8 | static_cast<unsigned char>(data[i]);
    return number;
}

// The key path without empty components ("\A\\B\" is "A\B").
std::u16string NormalizePath(std::u16string_view path) {
    std::u16string result;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = path.find(u'\\', begin);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > begin) {
            if (!result.empty()) result += u'\\';
            result += path.substr(begin, end - begin);
        }
        begin = end + 1;
    }
    return result;
}

// --- the hive model -----------------------------------------------------------------------------

Key* FindKey(Hive& hive, std::u16string_view path) {
    for (Key& key : hive.keys)
        if (SameName(key.path, path)) return &key;
    return nullptr;
}

// The key of that path, added with its missing parents when absent; an existing parent keeps the
// case it has.
Key& EnsureKey(Hive& hive, std::u16string_view path, bool& created) {
    if (Key* key = FindKey(hive, path)) return *key;
    std::u16string fullPath(path);
    if (const auto cut = path.rfind(u'\\'); cut != std::u16string_view::npos) {
        fullPath = EnsureKey(hive, path.substr(0, cut), created).path;
        fullPath += path.substr(cut);
    }
    created = true;
    return hive.keys.emplace_back(Key{std::move(fullPath), {}});
}

// The value of that name in a key or a const key; null when there is none.
template <class K> auto FindValue(K& key, std::u16string_view name) -> decltype(&key.values.front()) {
    for (auto& value : key.values)
        if (SameName(value.name, name)) return &value;
    return nullptr;
}

// Replaces the data of a value of that name (its name keeps its case) or appends the value.
void SetValue(Key& key, Value value) {
    if (Value* existing = FindValue(key, value.name)) {
        existing->type = value.type;
        existing->data = std::move(value.data);
    } else {
        key.values.push_back(std::move(value));
    }
}

// --- the file -----------------------------------------------------------------------------------

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a hive file; any text it does not understand is an error naming the file and the line.
class Parser {
public:
    Parser(std::string_view text, const fs::path& file, std::u16string_view root)
        : fText(text), fFile(file), fRoot(root) {}

    Hive Parse() {
        if (fText.starts_with("\xEF\xBB\xBF")) fText.remove_prefix(3);
        std::string_view line;
        do {
            if (!NextLine(line)) Fail("the header is missing");
        } while (line.empty());
        if (line != kHeader) Fail("the header is missing");
        Hive hive;
        Key* key = nullptr;
        while (NextLine(line)) {
            if (line.empty() || line.front() == ';') continue;
            if (line.front() == '[')
                key = &Section(hive, line);
            else if (!key)
                Fail("a value outside a key");
            else
                SetValue(*key, ValueLine(line));
        }
        return hive;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw RegistryError("Damaged registry file " + fFile.string() + " (line " + std::to_string(fLine) +
                            ": " + what + ")");
    }

    bool NextLine(std::string_view& line) {
        if (fPos >= fText.size()) return false;
        std::size_t end = fText.find('\n', fPos);
        if (end == std::string_view::npos) end = fText.size();
        line = Trim(fText.substr(fPos, end - fPos));
        fPos = end + 1;
        ++fLine;
        return true;
    }

    std::u16string Decode(std::string_view text) const {
        std::u16string result;
        if (!Utf8ToUtf16(text, result)) Fail("text that is not UTF-8");
        return result;
    }

    Key& Section(Hive& hive, std::string_view line) {
        if (line.size() < 2 || line.back() != ']') Fail("a key line without ']'");
        const std::u16string path = Decode(line.substr(1, line.size() - 2));
        if (path.starts_with(u'-')) Fail("key deletions are not kept in a hive");
        const std::u16string_view head = std::u16string_view(path).substr(0, fRoot.size());
        if (!SameName(head, fRoot) || (path.size() > fRoot.size() && path[fRoot.size()] != u'\\'))
            Fail("a key of another hive");
        bool created = false;
        return EnsureKey(hive, NormalizePath(std::u16string_view(path).substr(fRoot.size())), created);
    }

    // A quoted text with \\ and \" escaped; the rest of the line is left in text.
    std::u16string Quoted(std::string_view& text) const {
        std::string raw;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] == '"') {
                text.remove_prefix(i + 1);
                return Decode(raw);
            }
            if (text[i] == '\\') {
                if (++i == text.size() || (text[i] != '\\' && text[i] != '"')) Fail("an unknown escape");
            }
            raw += text[i];
        }
        Fail("a text without its closing quote");
    }

    Value ValueLine(std::string_view line) {
        Value value;
        if (line.front() == '@')
            line.remove_prefix(1);
        else if (line.front() == '"')
            value.name = Quoted(line);
        else
            Fail("a line that is neither a key nor a value");
        line = Trim(line);
        if (!line.starts_with('=')) Fail("a value without '='");
        line = Trim(line.substr(1));
        if (line.starts_with('"')) {
            value.type = kString;
            value.data = StringData(Quoted(line));
            if (!Trim(line).empty()) Fail("text after a string value");
        } else if (line.starts_with("dword:")) {
            value.type = kInteger;
            value.data = IntegerData(HexNumber(line.substr(6)));
        } else if (line.starts_with("hex")) {
            value.type = kBinary;
            line.remove_prefix(3);
            if (line.starts_with('(')) {
                const auto close = line.find(')');
                if (close == std::string_view::npos) Fail("a value type without ')'");
                value.type = static_cast<std::uint32_t>(HexNumber(line.substr(1, close - 1)));
                line.remove_prefix(close + 1);
            }
            if (!line.starts_with(':')) Fail("hex data without ':'");
            value.data = HexBytes(line.substr(1));
        } else {
            Fail("a value of unknown form");
        }
        return value;
    }

    // One to eight hexadecimal digits.
    std::uint32_t HexNumber(std::string_view digits) const {
        if (digits.empty() || digits.size() > 8) Fail("a number of the wrong length");
        std::uint32_t number = 0;
        for (const char c : digits) {
            const int digit = HexDigit(c);
            if (digit < 0) Fail("a character that is not a hexadecimal digit");
            number = number << 4 | static_cast<std::uint32_t>(digit);
        }
        return number;
    }

    // Two-digit bytes separated by commas; a line ending in a backslash goes on on the next line.
    std::string HexBytes(std::string_view first) {
        std::string text(first);
        while (!text.empty() && text.back() == '\\') {
            text.pop_back();
            std::string_view more;
            if (!NextLine(more)) Fail("hex data cut short");
            text += more;
        }
        std::string data;
        std::string_view rest = text;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const std::string_view item = Trim(rest.substr(0, comma));
            if (item.size() != 2) Fail("a byte that is not two hexadecimal digits");
            data += static_cast<char>(HexNumber(item));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
            if (rest.empty()) Fail("hex data ending in a comma");
        }
        return data;
    }

    std::string_view fText;
    const fs::path& fFile;
    std::u16string_view fRoot;
    std::size_t fPos = 0;
    int fLine = 0;
};

std::string QuotedText(std::u16string_view text) {
    std::string out = "\"";
    for (const char c : Utf16ToUtf8(text)) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + '"';
}

std::string HexText(std::string_view data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : data) {
        if (!out.empty()) out += ',';
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

std::string ValueText(const Value& value) {
    if (value.type == kString) {
        // Only a text that reads back the same goes between quotes; any other data as hex(1).
        const std::u16string text = DataToString(value.data);
        if (IsPlainText(text) && StringData(text) == value.data) return QuotedText(text);
    }
    char prefix[24];
    if (value.type == kInteger && value.data.size() == 4) {
        std::snprintf(prefix, sizeof prefix, "dword:%08x", DataToInteger(value.data));
        return prefix;
    }
    if (value.type == kBinary) return "hex:" + HexText(value.data);
    std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
    return prefix + HexText(value.data);
}

std::string Format(const Hive& hive, std::u16string_view root) {
    std::string out(kHeader);
    out += '\n';
    for (const Key& key : hive.keys) {
        out += "\n[" + Utf16ToUtf8(root) + (key.path.empty() ? "" : "\\") + Utf16ToUtf8(key.path) + "]\n";
        for (const Value& value : key.values)
            out += (value.name.empty() ? std::string("@") : QuotedText(value.name)) + '=' + ValueText(value) +
                   '\n';
    }
    return out;
}

// Names the file can hold: components of key paths and value names.
void CheckName(std::u16string_view name) {
    if (!IsPlainText(name))
        throw RegistryError("Registry name with control characters: " + Utf16ToUtf8(name));
}

// An exclusive advisory lock held while it lives.
class FileLock {
public:
    explicit FileLock(const fs::path& path) : fFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        if (fFd < 0) throw RegistryError("Cannot open registry lock file " + path.string());
        while (::flock(fFd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fFd);
                throw RegistryError("Cannot lock registry file " + path.string());
            }
        }
    }
    ~FileLock() { ::close(fFd); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fFd;
};

// Where a hive lives and how it is read and changed.
class HiveFile {
public:
    explicit HiveFile(RegistryHive hive)
        : fHive(hive),
          fRoot(hive == RegistryHive::CurrentUser ? u"HKEY_CURRENT_USER" : u"HKEY_LOCAL_MACHINE"),
          fFolder(Folder(hive)), fPath(fFolder / (Utf16ToUtf8(fRoot) + ".reg")) {}

    const fs::path& Path() const { return fPath; }

    // The hive as the file holds it; empty when there is no file yet.
    Hive Load() const {
        std::error_code ec;
        if (fs::status(fPath, ec).type() == fs::file_type::not_found) return {};
        std::string text;
        try {
            text = ReadWholeFile(fPath);
        } catch (const FileError& error) {
            throw RegistryError(error.what());
        }
        return Parser(text, fPath, fRoot).Parse();
    }

    // Under the lock: reads the hive, lets change() alter the key (creating it when missing; true
    // when it changed something), writes the hive back when anything changed, and returns the key.
    template <class F> Key Update(std::u16string_view path, F change) const {
        PrepareFolder();
        FileLock lock(fPath.string() + ".lock");
        Hive hive = Load();
        bool created = false;
        Key& key = EnsureKey(hive, path, created);
        const bool changed = change(key);
        Key result = key;
        if (created || changed) {
            try {
                WriteFileSafely(fPath, Format(hive, fRoot), Backup::None);
            } catch (const FileError& error) {
                throw RegistryError(error.what());
            }
        }
        return result;
    }

private:
    static fs::path Folder(RegistryHive hive) {
        const bool user = hive == RegistryHive::CurrentUser;
        if (const char* folder = std::getenv(user ? "CATALIB_HKCU_DIR" : "CATALIB_HKLM_DIR");
            folder && *folder)
            return folder;
        if (!user) return "/etc/catalib";
        const fs::path appData = GetSpecialFolder(SpecialFolder::AppData);
        if (appData.empty()) throw RegistryError("No configuration folder for the current user's registry");
        return appData / "catalib";
    }

    // The user's hive may hold passwords: a folder made for it is the user's alone.
    void PrepareFolder() const {
        std::error_code ec;
        if (fs::create_directories(fFolder, ec) && fHive == RegistryHive::CurrentUser)
            fs::permissions(fFolder, fs::perms::owner_all, ec);
        if (!fs::is_directory(fFolder, ec))
            throw RegistryError("Cannot create registry folder " + fFolder.string());
    }

    RegistryHive fHive;
    std::u16string fRoot;
    fs::path fFolder;
    fs::path fPath;
};

class HiveKey final : public RegistryKey {
public:
    HiveKey(HiveFile file, std::u16string path, Key snapshot, bool writable)
        : fFile(std::move(file)), fPath(std::move(path)), fSnapshot(std::move(snapshot)),
          fWritable(writable) {}

    bool ValueExists(std::u16string_view name) const override {
        return FindValue(fSnapshot, name) != nullptr;
    }

    std::u16string ReadString(std::u16string_view name) const override {
        const Value& value = Find(name);
        if (value.type != kString && value.type != kExpandString) Fail(name, "is not a string");
        return DataToString(value.data);
    }

    std::uint32_t ReadInteger(std::u16string_view name) const override {
        const Value& value = Find(name);
        if (value.type != kInteger || value.data.size() != 4) Fail(name, "is not a 32-bit integer");
        return DataToInteger(value.data);
    }

    void WriteString(std::u16string_view name, std::u16string_view value) override {
        Write(Value{std::u16string(name), kString, StringData(value)});
    }

    void WriteInteger(std::u16string_view name, std::uint32_t value) override {
        Write(Value{std::u16string(name), kInteger, IntegerData(value)});
    }

    bool DeleteValue(std::u16string_view name) override {
        CheckWritable();
        bool removed = false;
        fSnapshot = fFile.Update(fPath, [&](Key& key) {
            removed =
                std::erase_if(key.values, [&](const Value& value) { return SameName(value.name, name); }) > 0;
            return removed;
        });
        return removed;
    }

private:
    [[noreturn]] void Fail(std::u16string_view name, const std::string& what) const {
        throw RegistryError("Registry value " + Utf16ToUtf8(name) + " of " + fFile.Path().string() + " " +
                            what);
    }

    const Value& Find(std::u16string_view name) const {
        const Value* value = FindValue(fSnapshot, name);
        if (!value) Fail(name, "does not exist");
        return *value;
    }

    void CheckWritable() const {
        if (!fWritable) throw RegistryError("Registry key opened read-only in " + fFile.Path().string());
    }

    void Write(Value value) {
        CheckWritable();
        CheckName(value.name);
        fSnapshot = fFile.Update(fPath, [&](Key& key) {
            SetValue(key, std::move(value));
            return true;
        });
    }

    HiveFile fFile;
    std::u16string fPath;
    Key fSnapshot; // the key as last read or written by this handle
    bool fWritable;
};

} // namespace

std::unique_ptr<RegistryKey> OpenKeyReadOnly(RegistryHive hive, std::u16string_view path) {
    HiveFile file(hive);
    Hive data = file.Load();
    const std::u16string normalized = NormalizePath(path);
    const Key* key = FindKey(data, normalized);
    if (!key) return nullptr;
    return std::make_unique<HiveKey>(std::move(file), normalized, *key, false);
}

std::unique_ptr<RegistryKey> OpenKeyForWriting(RegistryHive hive, std::u16string_view path) {
    const std::u16string normalized = NormalizePath(path);
    CheckName(normalized);
    HiveFile file(hive);
    Key key = file.Update(normalized, [](Key&) { return false; });
    return std::make_unique<HiveKey>(std::move(file), normalized, std::move(key), true);
}

} // namespace platform
