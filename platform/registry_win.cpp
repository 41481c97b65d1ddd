// The system's registry. Values are read with the size the call reports and never beyond the bytes
// it returned: string data may lack its closing NUL or have an odd length.
#include "platform/registry.h"

#include "platform/registrytexts.h"
#include "platform/text.h"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Copies each UTF-16 unit into a wchar_t unchanged, the form the wide Windows calls take.
std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

// The calls take paths from the hive's root without a leading backslash.
std::wstring KeyPath(std::u16string_view path) {
    // Skips every leading backslash, so \Software\A and Software\A name one key; an empty or
    // all-backslash path gives an empty one.
    const auto start = path.find_first_not_of(u'\\');
    return start == std::u16string_view::npos ? std::wstring() : Wide(path.substr(start));
}

HKEY Root(RegistryHive hive) {
    return hive == RegistryHive::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

std::u16string FullName(RegistryHive hive, const std::wstring& path) {
    return RegistryKeyName(hive, std::u16string(path.begin(), path.end()));
}

std::string ErrorDetail(LSTATUS status) {
    return "ошибка " + std::to_string(status);
}

// Owns one open key and its full name; each failure throws a RegistryError naming the key and the
// value.
class WinKey final : public RegistryKey {
public:
    WinKey(HKEY key, std::u16string name) : fKey(key), fName(std::move(name)) {}
    ~WinKey() override { RegCloseKey(fKey); }
    WinKey(const WinKey&) = delete;
    WinKey& operator=(const WinKey&) = delete;

    // No buffers are passed, so only existence is asked; any failure counts as absent.
    bool ValueExists(std::u16string_view name) const override {
        return RegQueryValueExW(fKey, Wide(name).c_str(), nullptr, nullptr, nullptr, nullptr) ==
               ERROR_SUCCESS;
    }

    std::u16string ReadString(std::u16string_view name) const override {
        std::vector<BYTE> data;
        const DWORD type = Query(name, data);
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            Fail(RegistryFault::NotAString, name, ValueTypeDetail(type, data.size()));
        // Bytes become little-endian units with an odd last byte dropped, and the text ends at the
        // first NUL if there is one: 41 00 42 00 00 00 58 gives AB.
        std::u16string text =
            Utf16LeToText(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        return text.substr(0, text.find(u'\0'));
    }

    std::uint32_t ReadInteger(std::u16string_view name) const override {
        std::vector<BYTE> data;
        const DWORD type = Query(name, data);
        // Only a 4-byte REG_DWORD passes; other types and sizes fail, with both in the detail.
        if (type != REG_DWORD || data.size() != 4)
            Fail(RegistryFault::NotAnInteger, name, ValueTypeDetail(type, data.size()));
        // Little-endian assembly: 01 02 00 00 gives 513; the top byte is widened first so the
        // shift by 24 stays unsigned.
        return data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    }

    void WriteString(std::u16string_view name, std::u16string_view value) override {
        const std::wstring text = Wide(value);
        // The size counts the closing NUL: ab is written as 6 bytes.
        Set(name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
    }

    void WriteInteger(std::u16string_view name, std::uint32_t value) override {
        const DWORD number = value;
        Set(name, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    }

    bool DeleteValue(std::u16string_view name) override {
        const LSTATUS status = RegDeleteValueW(fKey, Wide(name).c_str());
        // A missing value returns false rather than throwing.
        if (status == ERROR_FILE_NOT_FOUND) return false;
        if (status != ERROR_SUCCESS) Fail(RegistryFault::CannotDelete, name, ErrorDetail(status));
        return true;
    }

private:
    [[noreturn]] void Fail(RegistryFault fault, std::u16string_view name,
                           std::string_view detail = {}) const {
        throw MakeRegistryError(fault, fName, name, detail);
    }

    // The value's type, its data in data: as many bytes as the call wrote, asked again while the
    // value grows between the size query and the read.
    DWORD Query(std::u16string_view name, std::vector<BYTE>& data) const {
        const std::wstring wide = Wide(name);
        DWORD type = REG_NONE;
        DWORD size = 0;
        // The first call passes no buffer and only learns the type and the byte size.
        LSTATUS status = RegQueryValueExW(fKey, wide.c_str(), nullptr, &type, nullptr, &size);
        while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
            // At least one byte keeps the buffer non-null, so an empty value is read, not just
            // measured again.
            data.resize(std::max<DWORD>(size, 1));
            // Size goes in as the capacity and comes back as the bytes written, or, on
            // ERROR_MORE_DATA when the value grew, as the larger size the next pass needs.
            size = static_cast<DWORD>(data.size());
            status = RegQueryValueExW(fKey, wide.c_str(), nullptr, &type, data.data(), &size);
            if (status == ERROR_SUCCESS) {
                // Never keeps more than the buffer holds, so reads see only bytes the call wrote.
                data.resize(std::min<std::size_t>(size, data.size()));
                return type;
            }
        }
        // Any other status ends the loop and throws; a missing value gets its own fault.
        if (status == ERROR_FILE_NOT_FOUND) Fail(RegistryFault::MissingValue, name);
        Fail(RegistryFault::CannotRead, name, ErrorDetail(status));
    }

    void Set(std::u16string_view name, DWORD type, const BYTE* data, std::size_t size) {
        const LSTATUS status =
            RegSetValueExW(fKey, Wide(name).c_str(), 0, type, data, static_cast<DWORD>(size));
        if (status != ERROR_SUCCESS) Fail(RegistryFault::CannotWrite, name, ErrorDetail(status));
    }

    HKEY fKey;
    std::u16string fName;
};

} // namespace

// Returns null on any failure, a missing key or denied access alike, instead of throwing.
std::unique_ptr<RegistryKey> OpenKeyReadOnly(RegistryHive hive, std::u16string_view path) {
    const std::wstring keyPath = KeyPath(path);
    HKEY key = nullptr;
    if (RegOpenKeyExW(Root(hive), keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
    return std::make_unique<WinKey>(key, FullName(hive, keyPath));
}

// Creates the key and any missing keys on its path, or opens an existing one, for reading and
// writing; failure throws.
std::unique_ptr<RegistryKey> OpenKeyForWriting(RegistryHive hive, std::u16string_view path) {
    const std::wstring keyPath = KeyPath(path);
    HKEY key = nullptr;
    const LSTATUS status = RegCreateKeyExW(Root(hive), keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        throw MakeRegistryError(RegistryFault::CannotOpenKey, FullName(hive, keyPath), {},
                                ErrorDetail(status));
    return std::make_unique<WinKey>(key, FullName(hive, keyPath));
}

} // namespace platform
