#include "updater/updatebase.h"

#include "platform/ansipath.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/specialfolders.h"

#include <memory>
#include <system_error>

namespace updater {

namespace fs = std::filesystem;
using platform::RegistryHive;

namespace {

constexpr std::u16string_view kKey = u"\\SoftWare\\Ravindo\\Velta";
constexpr std::u16string_view kPriborLib = u"PriborLib";
constexpr std::u16string_view kPriborLibName = u"PriborLibName";
constexpr std::u16string_view kTrubLib = u"TrubLib";

// A file, not a folder, found as a read finds it (a name in another case included); a link counts
// by its target; an empty path names none.
bool NamesFile(const std::string& aPath) {
    return !aPath.empty() && platform::FindFile(platform::AnsiToPath(aPath)).exists;
}

// The key opened for writing, or null when it can be neither opened nor created.
std::unique_ptr<platform::RegistryKey> OpenForWriting() {
    try {
        return platform::OpenKeyForWriting(RegistryHive::CurrentUser, kKey);
    } catch (const platform::RegistryError&) {
        return nullptr;
    }
}

} // namespace

std::string TUpDateBase::PathPriborLib() const {
    return DeviceLookup(kPriborLib, "Pribor.lib");
}

std::string TUpDateBase::PathPriborLibX() const {
    return DeviceLookup(kPriborLibName, "Pribor.libx");
}

std::string TUpDateBase::PathTrubLib() const {
    std::string result = platform::PathToAnsi(GetUserRoot() / "Velta" / "Base" / "Trub.lib");
    if (const auto key = OpenForWriting(); key && key->ValueExists(kTrubLib))
        result = platform::Utf16ToAnsi(key->ReadString(kTrubLib));
    return result;
}

void TUpDateBase::SetPathPriborLib(const std::string& value) {
    Assign(kPriborLib, value);
}

void TUpDateBase::SetPathPriborLibX(const std::string& value) {
    Assign(kPriborLibName, value);
}

void TUpDateBase::SetPathTrubLib(const std::string& value) {
    Assign(kTrubLib, value);
}

std::string TUpDateBase::DeviceLookup(std::u16string_view aValue, std::string_view aDefaultName) {
    std::string result;
    for (const RegistryHive hive : {RegistryHive::CurrentUser, RegistryHive::LocalMachine}) {
        if (const auto key = platform::OpenKeyReadOnly(hive, kKey); key && key->ValueExists(aValue))
            result = platform::Utf16ToAnsi(key->ReadString(aValue));
        if (NamesFile(result)) return result;
    }
    return platform::PathToAnsi(GetUserRoot() / "Velta" / "Base" / aDefaultName);
}

void TUpDateBase::Assign(std::u16string_view aValue, const std::string& aPath) {
    try {
        if (const auto key = OpenForWriting()) key->WriteString(aValue, platform::AnsiToUtf16(aPath));
    } catch (const platform::RegistryError&) {
        // An assignment that cannot be written is passed over without a word.
    }
}

fs::path TUpDateBase::GetUserRoot() {
    // Without a documents folder the root starts at the top of the drive, as the shell's empty
    // answer gives.
    const fs::path documents = platform::GetSpecialFolder(platform::SpecialFolder::Personal);
    const fs::path root = (documents.empty() ? fs::path("/") : documents) / "Ravindo";
    std::error_code ignored;
    fs::create_directories(root, ignored);
    return root;
}

} // namespace updater
