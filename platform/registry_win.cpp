// The system's registry. Values are read with the size the call reports and never beyond the bytes
// it returned: string data may lack its closing NUL or have an odd length.
#include "platform/registry.h"

#include "platform/widetext_win.h"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

// The calls take paths from the hive's root without a leading backslash.
std::wstring KeyPath(std::u16string_view path) {
    const auto start = path.find_first_not_of(u'\\');
    return start == std::u16string_view::npos ? std::wstring() : Wide(path.substr(start));
}

HKEY Root(RegistryHive hive) {
    return hive == RegistryHive::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

std::string FullName(RegistryHive hive, const std::wstring& path) {
    std::string name = hive == RegistryHive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
    return path.empty() ? name : name + '\\' + FromWide(path, CP_UTF8);
}

std::string ErrorText(LSTATUS status) {
    return " (error " + std::to_string(status) + ")";
}

class WinKey final : public RegistryKey {
public:
    WinKey(HKEY key, std::string name) : fKey(key), fName(std::move(name)) {}
    ~WinKey() override { RegCloseKey(fKey); }
    WinKey(const WinKey&) = delete;
    WinKey& operator=(const WinKey&) = delete;

    bool ValueExists(std::u16string_view name) const override {
        return RegQueryValueExW(fKey, Wide(name).c_str(), nullptr, nullptr, nullptr, nullptr) ==
               ERROR_SUCCESS;
    }

    std::u16string ReadString(std::u16string_view name) const override {
        std::vector<BYTE> data;
        const DWORD type = Query(name, data);
        if (type != REG_SZ && type != REG_EXPAND_SZ) Fail(name, "is not a string");
        std::u16string text;
        for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
            const auto c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
            if (c == 0) break;
            text += c;
        }
        return text;
    }

    std::uint32_t ReadInteger(std::u16string_view name) const override {
        std::vector<BYTE> data;
        if (Query(name, data) != REG_DWORD || data.size() != 4) Fail(name, "is not a 32-bit integer");
        return data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    }

    void WriteString(std::u16string_view name, std::u16string_view value) override {
        const std::wstring text = Wide(value);
        Set(name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
    }

    void WriteInteger(std::u16string_view name, std::uint32_t value) override {
        const DWORD number = value;
        Set(name, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    }

    bool DeleteValue(std::u16string_view name) override {
        const LSTATUS status = RegDeleteValueW(fKey, Wide(name).c_str());
        if (status == ERROR_FILE_NOT_FOUND) return false;
        if (status != ERROR_SUCCESS) Fail(name, "cannot be deleted" + ErrorText(status));
        return true;
    }

private:
    [[noreturn]] void Fail(std::u16string_view name, const std::string& what) const {
        throw RegistryError("Registry value " + FromWide(Wide(name), CP_UTF8) + " of " + fName + " " + what);
    }

    // The value's type, its data in data: as many bytes as the call wrote, asked again while the
    // value grows between the size query and the read.
    DWORD Query(std::u16string_view name, std::vector<BYTE>& data) const {
        const std::wstring wide = Wide(name);
        DWORD type = REG_NONE;
        DWORD size = 0;
        LSTATUS status = RegQueryValueExW(fKey, wide.c_str(), nullptr, &type, nullptr, &size);
        while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
            data.resize(std::max<DWORD>(size, 1));
            size = static_cast<DWORD>(data.size());
            status = RegQueryValueExW(fKey, wide.c_str(), nullptr, &type, data.data(), &size);
            if (status == ERROR_SUCCESS) {
                data.resize(std::min<std::size_t>(size, data.size()));
                return type;
            }
        }
        if (status == ERROR_FILE_NOT_FOUND) Fail(name, "does not exist");
        Fail(name, "cannot be read" + ErrorText(status));
    }

    void Set(std::u16string_view name, DWORD type, const BYTE* data, std::size_t size) {
        const LSTATUS status =
            RegSetValueExW(fKey, Wide(name).c_str(), 0, type, data, static_cast<DWORD>(size));
        if (status != ERROR_SUCCESS) Fail(name, "cannot be written" + ErrorText(status));
    }

    HKEY fKey;
    std::string fName;
};

} // namespace

std::unique_ptr<RegistryKey> OpenKeyReadOnly(RegistryHive hive, std::u16string_view path) {
    const std::wstring keyPath = KeyPath(path);
    HKEY key = nullptr;
    if (RegOpenKeyExW(Root(hive), keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
    return std::make_unique<WinKey>(key, FullName(hive, keyPath));
}

std::unique_ptr<RegistryKey> OpenKeyForWriting(RegistryHive hive, std::u16string_view path) {
    const std::wstring keyPath = KeyPath(path);
    HKEY key = nullptr;
    const LSTATUS status = RegCreateKeyExW(Root(hive), keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        throw RegistryError("Cannot open registry key " + FullName(hive, keyPath) + ErrorText(status));
    return std::make_unique<WinKey>(key, FullName(hive, keyPath));
}

} // namespace platform
