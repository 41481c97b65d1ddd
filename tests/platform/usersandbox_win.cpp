/*
 * On Windows the sandbox works on the real registry. The constructor moves each hive's kRavindo
 * tree to a copy below a key of its own under kTests, saves the Personal and AppData shell folder
 * values, and points them into the temporary folder through SetHome. The destructor writes the
 * saved values back, clears kRavindo, copies a saved tree back where one existed, and deletes the
 * sandbox's key. Registry failures reach callers as exceptions through Check.
 */
#include "tests/platform/usersandbox.h"

#include <windows.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

namespace testenv {

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kRavindo[] = L"Software\\Ravindo";
constexpr wchar_t kTests[] = L"Software\\CatalibTests";
constexpr wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const HKEY kHives[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};

// Turns any status other than success into an exception carrying the step's name and the numeric
// code.
void Check(LSTATUS status, const char* what) {
    if (status != ERROR_SUCCESS)
        throw std::runtime_error(std::string(what) + ": error " + std::to_string(status));
}

// An open key, closed when it ends.
class Key {
public:
    // With create, a missing key is made; otherwise the key must exist, and a missing one throws.
    // Full access is requested either way.
    Key(HKEY root, const std::wstring& path, bool create) {
        Check(create ? RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &fKey,
                                       nullptr)
                     : RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS, &fKey),
              "opening a registry key");
    }
    ~Key() { RegCloseKey(fKey); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // The implicit conversion lets a Key be passed wherever the registry API takes an HKEY,
    // including temporaries that close at the end of the statement.
    operator HKEY() const { return fKey; }

private:
    HKEY fKey = nullptr;
};

bool KeyExists(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A value as the registry holds it; none when it is absent.
struct Value {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The first query passes no buffer and only learns the size; the second fills the buffer. The
// final resize keeps exactly the byte count the second call reports. An absent value gives
// nullopt.
std::optional<Value> ReadValue(HKEY key, const wchar_t* name) {
    Value value;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.data.resize(size);
    Check(RegQueryValueExW(key, name, nullptr, &value.type, value.data.data(), &size), "reading a value");
    value.data.resize(size);
    return value;
}

// An empty optional means the value was absent when saved, so restoring deletes it rather than
// writing an empty value.
void WriteValue(HKEY key, const wchar_t* name, const std::optional<Value>& value) {
    if (!value) {
        RegDeleteValueW(key, name);
        return;
    }
    Check(
        RegSetValueExW(key, name, 0, value->type, value->data.data(), static_cast<DWORD>(value->data.size())),
        "writing a value");
}

// Stores the wide text as REG_SZ with its terminating zero: a 10-character path gives (10 + 1) * 2
// = 22 bytes.
Value PathValue(const fs::path& path) {
    const std::wstring& text = path.native();
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return Value{REG_SZ, std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t))};
}

} // namespace

struct UserSandbox::Saved {
    std::wstring own;        // this sandbox's key under kTests, in both hives
    bool hadRavindo[2] = {}; // per hive: whether kRavindo existed (and was copied below own)
    std::optional<Value> personal;
    std::optional<Value> appData;
};

UserSandbox::UserSandbox() : fSaved(std::make_unique<Saved>()) {
    // The process id and a random number together keep sandboxes in parallel test processes on
    // different keys.
    fSaved->own = std::wstring(kTests) + L"\\" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                  std::to_wstring(std::random_device{}());
    for (int i = 0; i < 2; ++i) {
        fSaved->hadRavindo[i] = KeyExists(kHives[i], kRavindo);
        // Only an existing tree is copied, and the flag tells the destructor whether there is one
        // to copy back.
        if (!fSaved->hadRavindo[i]) continue;
        Key copy(kHives[i], fSaved->own + L"\\Saved", true);
        // The tree is copied below own\Saved and only then deleted, so the test starts without the
        // catalog key while the saved tree stays intact.
        Check(RegCopyTreeW(Key(kHives[i], kRavindo, false), nullptr, copy), "saving the catalog key");
        Check(RegDeleteTreeW(kHives[i], kRavindo), "emptying the catalog key");
    }
    // The shell folder values are read before SetHome overwrites them.
    const Key folders(HKEY_CURRENT_USER, kShellFolders, true);
    fSaved->personal = ReadValue(folders, L"Personal");
    fSaved->appData = ReadValue(folders, L"AppData");
    SetHome(Temp() / "home");
}

UserSandbox::~UserSandbox() {
    // A destructor must not throw, so the first failing step ends the restore. The sandbox key is
    // deleted only after the copy back succeeded.
    try {
        const Key folders(HKEY_CURRENT_USER, kShellFolders, true);
        WriteValue(folders, L"Personal", fSaved->personal);
        WriteValue(folders, L"AppData", fSaved->appData);
        for (int i = 0; i < 2; ++i) {
            // Whatever the test left under kRavindo is removed first, so the copy restores exactly
            // the saved tree.
            RegDeleteTreeW(kHives[i], kRavindo);
            if (fSaved->hadRavindo[i])
                Check(RegCopyTreeW(Key(kHives[i], fSaved->own + L"\\Saved", false), nullptr,
                                   Key(kHives[i], kRavindo, true)),
                      "restoring the catalog key");
            RegDeleteTreeW(kHives[i], fSaved->own.c_str());
            RegDeleteKeyW(kHives[i], kTests); // only when no other sandbox is left in it
        }
    } catch (const std::exception&) {
        // The saved copy stays below kTests for a person to put back.
    }
}

void UserSandbox::SetHome(const fs::path& home) {
    fHome = home;
    const Key folders(HKEY_CURRENT_USER, kShellFolders, true);
    // Both values are rewritten on every call, so a later SetHome moves documents and application
    // data together.
    WriteValue(folders, L"Personal", PathValue(Documents()));
    WriteValue(folders, L"AppData", PathValue(AppData()));
}

fs::path UserSandbox::Documents() const {
    return fHome / "Documents";
}

// A name beyond ASCII, so that the wide path is seen to arrive whole.
fs::path UserSandbox::AppData() const {
    return fHome / L"Данные приложений";
}

std::u16string UserSandbox::ScratchKey() const {
    // Each wchar_t unit is widened into a char16_t; the scratch key lies below this sandbox's own
    // key, so it goes when that key is deleted.
    return u"\\" + std::u16string(fSaved->own.begin(), fSaved->own.end()) + u"\\Scratch";
}

} // namespace testenv
