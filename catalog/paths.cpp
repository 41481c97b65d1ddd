#include "catalog/paths.h"

#include "platform/ansipath.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/specialfolders.h"

#include <memory>
#include <system_error>

namespace catalog {

namespace fs = std::filesystem;
using platform::RegistryHive;

namespace {

constexpr std::u16string_view kKey = u"\\SoftWare\\Ravindo\\Velta";
constexpr std::u16string_view kPriborLibName = u"PriborLibName";
constexpr std::u16string_view kPriborLib = u"PriborLib";
constexpr std::u16string_view kTrubLib = u"TrubLib";
constexpr std::u16string_view kTrubLibName = u"TrubLibName";

// Stores the value into aField when the field is still empty and the value exists.
void ReadIfEmpty(const platform::RegistryKey& aKey, std::u16string_view aName, std::string& aField) {
    if (aField.empty() && aKey.ValueExists(aName)) aField = platform::Utf16ToAnsi(aKey.ReadString(aName));
}

// The value's text; empty when the key or the value is missing.
std::string RegistryPath(RegistryHive aHive, std::u16string_view aName) {
    std::string path;
    if (const auto key = platform::OpenKeyReadOnly(aHive, kKey)) ReadIfEmpty(*key, aName, path);
    return path;
}

// A file, not a folder, found as a read finds it; a link counts by its target.
bool FileExists(const std::string& aPath) {
    return !aPath.empty() && platform::FindFile(platform::AnsiToPath(aPath)).exists;
}

} // namespace

// The process-wide object. Only FreeInstance writes a changed path back: one that is still alive
// when the process ends goes without a word, as the host never released it.
struct TPaths::ProcessInstance {
    ~ProcessInstance() {
        if (paths) paths->FChanges = false;
    }
    std::unique_ptr<TPaths> paths;
};

TPaths::ProcessInstance TPaths::fProcessInstance;

TPaths::TPaths(Key) {
    Load();
    FChanges = false;
}

TPaths::~TPaths() {
    if (!FChanges) return;
    try {
        Save();
    } catch (const std::exception& error) {
        // The object is going away whatever happens; the user learns that the path was not kept.
        platform::CurrentDialogs().ShowMessage(error.what());
    }
}

TPaths* TPaths::GetInstance() {
    if (!fProcessInstance.paths) fProcessInstance.paths = std::make_unique<TPaths>(Key{});
    return fProcessInstance.paths.get();
}

void TPaths::FreeInstance() {
    fProcessInstance.paths.reset();
}

void TPaths::SetPribLib(std::string value) {
    FPribLib = std::move(value);
    FChanges = true;
}

fs::path TPaths::GetUserPath() {
    // Without a documents folder the path starts at the root, as the shell's empty answer gives.
    const fs::path documents = platform::GetSpecialFolder(platform::SpecialFolder::Personal);
    const fs::path user = (documents.empty() ? fs::path("/") : documents) / "Ravindo" / "Velta" / "";
    std::error_code ignored;
    fs::create_directories(user, ignored);
    return user;
}

void TPaths::Load() {
    for (const RegistryHive hive : {RegistryHive::CurrentUser, RegistryHive::LocalMachine}) {
        if (const auto key = platform::OpenKeyReadOnly(hive, kKey)) {
            ReadIfEmpty(*key, kTrubLib, FTrubLib);
            ReadIfEmpty(*key, kPriborLibName, FPribLib);
        }
    }
    if (FTrubLib.empty()) FTrubLib = FindTrubLibFile();
    if (FPribLib.empty()) FPribLib = FindPriborLibFile();
    FChanges = false;
}

void TPaths::Save() {
    std::unique_ptr<platform::RegistryKey> key;
    try {
        key = platform::OpenKeyForWriting(RegistryHive::CurrentUser, kKey);
    } catch (const platform::RegistryError&) {
        // A key that cannot be opened for writing is passed over without a word.
    }
    FChanges = false;
    if (!key) return;
    key->WriteString(kTrubLib, platform::AnsiToUtf16(FTrubLib));
    key->WriteString(kPriborLibName, platform::AnsiToUtf16(FPribLib));
}

std::string TPaths::FindTrubLibFile() const {
    return FindFile(FTrubLib,
                    {{RegistryHive::CurrentUser, kTrubLibName},
                     {RegistryHive::LocalMachine, kTrubLibName},
                     {RegistryHive::CurrentUser, kTrubLib},
                     {RegistryHive::LocalMachine, kTrubLib}},
                    "Trub");
}

std::string TPaths::FindPriborLibFile() const {
    return FindFile(FPribLib,
                    {{RegistryHive::CurrentUser, kPriborLibName},
                     {RegistryHive::LocalMachine, kPriborLibName},
                     {RegistryHive::CurrentUser, kPriborLib}},
                    "Pribor");
}

// The current path when it names a file, else the first candidate that does, else "Base/<name>.libx"
// when it exists, else "Base/<name>.lib". Each candidate is looked at only when needed.
std::string TPaths::FindFile(const std::string& aCurrent, std::initializer_list<Candidate> aCandidates,
                             std::string_view aDefaultName) {
    if (FileExists(aCurrent)) return aCurrent;
    for (const auto& [hive, name] : aCandidates)
        if (std::string path = RegistryPath(hive, name); FileExists(path)) return path;
    const fs::path base = GetUserPath() / "Base";
    const std::string libx = platform::PathToAnsi(base / (std::string(aDefaultName) + ".libx"));
    if (FileExists(libx)) return libx;
    return platform::PathToAnsi(base / (std::string(aDefaultName) + ".lib"));
}

} // namespace catalog
