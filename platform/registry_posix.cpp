// Each hive is one text file in the export format of the Windows registry editor, so that it can be
// read, compared and edited by hand. We write UTF-8; the editor's own exports, UTF-16LE with a
// byte order mark, are read too.
// Writers hold an flock on a lock file beside the hive across read-modify-write and replace the hive
// by a rename, so readers need no lock and two processes never lose each other's updates.
#include "platform/registry.h"

#include "platform/ansipath.h"
#include "platform/files.h"
#include "platform/registrytexts.h"
#include "platform/specialfolders.h"
#include "platform/systemerror.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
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

// A text the file can hold between quotes: no control characters, no lone surrogates.
bool IsPlainText(std::u16string_view text) {
    while (!text.empty()) {
        const DecodedChar decoded = DecodeUtf16(text);
        if (!decoded.valid || decoded.codePoint < 0x20) return false;
        text.remove_prefix(decoded.length);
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
    std::u16string text = Utf16LeToText(data);
    return text.substr(0, text.find(u'\0'));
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
        if (SameTextIgnoringCase(key.path, path)) return &key;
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
        if (SameTextIgnoringCase(value.name, name)) return &value;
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
        if (fText.starts_with("\xFF\xFE"))
            DecodeUtf16Export();
        else if (fText.starts_with("\xEF\xBB\xBF"))
            fText.remove_prefix(3);
        std::string_view line;
        do {
            if (!NextLine(line)) Fail("нет заголовка");
        } while (line.empty());
        if (line != kHeader) Fail("нет заголовка");
        Hive hive;
        Key* key = nullptr;
        while (NextLine(line)) {
            if (line.empty() || line.front() == ';') continue;
            if (line.front() == '[')
                key = &Section(hive, line);
            else if (!key)
                Fail("параметр вне раздела");
            else
                SetValue(*key, ValueLine(line));
        }
        return hive;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        const std::string where = fLine > 0 ? "строка " + std::to_string(fLine) + ": " : "";
        throw RegistryError("Файл реестра повреждён: " + PathToUtf8(fFile) + " (" + where + what + ")");
    }

    // An export of the registry editor: UTF-16LE after its byte order mark, parsed as UTF-8.
    void DecodeUtf16Export() {
        const std::string_view bytes = fText.substr(2);
        if (bytes.size() % 2 != 0) Fail("текст не в UTF-16");
        const std::u16string whole = Utf16LeToText(bytes);
        for (std::u16string_view text = whole; !text.empty();) {
            const DecodedChar decoded = DecodeUtf16(text);
            if (!decoded.valid) Fail("текст не в UTF-16");
            AppendUtf8(fDecoded, decoded.codePoint);
            text.remove_prefix(decoded.length);
        }
        fText = fDecoded;
    }

    bool NextLine(std::string_view& line) {
        if (fPos >= fText.size()) return false;
        std::size_t end = fText.find('\n', fPos);
        if (end == std::string_view::npos) end = fText.size();
        line = TrimBlanks(fText.substr(fPos, end - fPos));
        fPos = end + 1;
        ++fLine;
        return true;
    }

    std::u16string Decode(std::string_view text) const {
        std::optional<std::u16string> result = Utf8ToUtf16(text);
        if (!result) Fail("текст не в UTF-8");
        return std::move(*result);
    }

    Key& Section(Hive& hive, std::string_view line) {
        if (line.size() < 2 || line.back() != ']') Fail("раздел без ']'");
        const std::u16string path = Decode(line.substr(1, line.size() - 2));
        if (path.starts_with(u'-')) Fail("удаление раздела");
        const std::u16string_view head = std::u16string_view(path).substr(0, fRoot.size());
        if (!SameTextIgnoringCase(head, fRoot) || (path.size() > fRoot.size() && path[fRoot.size()] != u'\\'))
            Fail("раздел другого куста");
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
                if (++i == text.size() || (text[i] != '\\' && text[i] != '"'))
                    Fail("неизвестная escape-последовательность");
            }
            raw += text[i];
        }
        Fail("текст без закрывающей кавычки");
    }

    Value ValueLine(std::string_view line) {
        Value value;
        if (line.front() == '@')
            line.remove_prefix(1);
        else if (line.front() == '"')
            value.name = Quoted(line);
        else
            Fail("строка не раздел и не параметр");
        line = TrimBlanks(line);
        if (!line.starts_with('=')) Fail("параметр без '='");
        line = TrimBlanks(line.substr(1));
        if (line.starts_with('"')) {
            value.type = kString;
            value.data = StringData(Quoted(line));
            if (!TrimBlanks(line).empty()) Fail("текст после строки");
        } else if (line.starts_with("dword:")) {
            value.type = kInteger;
            value.data = IntegerData(HexNumber(line.substr(6)));
        } else if (line.starts_with("hex")) {
            value.type = kBinary;
            line.remove_prefix(3);
            if (line.starts_with('(')) {
                const auto close = line.find(')');
                if (close == std::string_view::npos) Fail("тип значения без ')'");
                value.type = static_cast<std::uint32_t>(HexNumber(line.substr(1, close - 1)));
                line.remove_prefix(close + 1);
            }
            if (!line.starts_with(':')) Fail("двоичные данные без ':'");
            value.data = HexBytes(line.substr(1));
        } else {
            Fail("значение неизвестного вида");
        }
        return value;
    }

    // One to eight hexadecimal digits.
    std::uint32_t HexNumber(std::string_view digits) const {
        if (digits.empty() || digits.size() > 8) Fail("число неверной длины");
        std::uint32_t number = 0;
        for (const char c : digits) {
            const int digit = HexDigit(c);
            if (digit < 0) Fail("не шестнадцатеричная цифра");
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
            if (!NextLine(more)) Fail("двоичные данные оборваны");
            text += more;
        }
        std::string data;
        std::string_view rest = text;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const std::string_view item = TrimBlanks(rest.substr(0, comma));
            if (item.size() != 2) Fail("байт не из двух шестнадцатеричных цифр");
            data += static_cast<char>(HexNumber(item));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
            if (rest.empty()) Fail("двоичные данные кончаются запятой");
        }
        return data;
    }

    std::string_view fText;
    std::string fDecoded; // the text of a UTF-16 file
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
        throw RegistryError("Недопустимое имя в реестре: " + Utf16ToUtf8(name) + " (управляющие символы)");
}

// An exclusive advisory lock held while it lives.
class FileLock {
public:
    explicit FileLock(const fs::path& path) : fFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        if (fFd < 0) Fail("Не удалось открыть файл блокировки реестра: ", path);
        while (::flock(fFd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                ::close(fFd);
                errno = error;
                Fail("Не удалось заблокировать файл реестра: ", path);
            }
        }
    }
    ~FileLock() { ::close(fFd); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    // Names the file, the last error's text in parentheses.
    [[noreturn]] static void Fail(const std::string& what, const fs::path& path) {
        throw RegistryError(what + PathToUtf8(path) + " (" + SystemErrorText(LastSystemError()) + ")");
    }

    int fFd;
};

// Where a hive lives and how it is read and changed.
class HiveFile {
public:
    explicit HiveFile(RegistryHive hive)
        : fHive(hive), fRoot(RegistryKeyName(hive, {})), fFolder(Folder(hive)),
          fPath(fFolder / (Utf16ToUtf8(fRoot) + ".reg")) {}

    // The full name of a key of this hive.
    std::u16string KeyName(std::u16string_view path) const { return RegistryKeyName(fHive, path); }

    // The hive as the file holds it; empty when there is no file yet.
    Hive Load() const {
        const NamedFile found = FindFile(fPath);
        if (!found.error && !found.exists) return {};
        std::string text;
        try {
            text = ReadWholeFile(fPath, found);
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
        if (appData.empty()) throw RegistryError("Не найдена папка настроек пользователя для реестра");
        return appData / "catalib";
    }

    // The user's hive may hold passwords: a folder made for it is the user's alone.
    void PrepareFolder() const {
        std::error_code ec;
        if (fs::create_directories(fFolder, ec) && fHive == RegistryHive::CurrentUser)
            fs::permissions(fFolder, fs::perms::owner_all, ec);
        if (!fs::is_directory(fFolder, ec))
            throw RegistryError("Не удалось создать папку реестра: " + PathToUtf8(fFolder));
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
        if (value.type != kString && value.type != kExpandString)
            Fail(RegistryFault::NotAString, name, value);
        return DataToString(value.data);
    }

    std::uint32_t ReadInteger(std::u16string_view name) const override {
        const Value& value = Find(name);
        if (value.type != kInteger || value.data.size() != 4) Fail(RegistryFault::NotAnInteger, name, value);
        return DataToInteger(value.data);
    }

    void WriteString(std::u16string_view name, std::u16string_view value) override {
        Write(Value{std::u16string(name), kString, StringData(value)});
    }

    void WriteInteger(std::u16string_view name, std::uint32_t value) override {
        Write(Value{std::u16string(name), kInteger, IntegerData(value)});
    }

    bool DeleteValue(std::u16string_view name) override {
        CheckWritable(RegistryFault::CannotDelete, name);
        bool removed = false;
        fSnapshot = fFile.Update(fPath, [&](Key& key) {
            removed = std::erase_if(key.values, [&](const Value& value) {
                          return SameTextIgnoringCase(value.name, name);
                      }) > 0;
            return removed;
        });
        return removed;
    }

private:
    [[noreturn]] void Fail(RegistryFault fault, std::u16string_view name,
                           std::string_view detail = {}) const {
        throw MakeRegistryError(fault, fFile.KeyName(fPath), name, detail);
    }
    [[noreturn]] void Fail(RegistryFault fault, std::u16string_view name, const Value& value) const {
        Fail(fault, name, ValueTypeDetail(value.type, value.data.size()));
    }

    const Value& Find(std::u16string_view name) const {
        const Value* value = FindValue(fSnapshot, name);
        if (!value) Fail(RegistryFault::MissingValue, name);
        return *value;
    }

    void CheckWritable(RegistryFault fault, std::u16string_view name) const {
        if (!fWritable) Fail(fault, name, "раздел открыт только для чтения");
    }

    void Write(Value value) {
        CheckWritable(RegistryFault::CannotWrite, value.name);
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
