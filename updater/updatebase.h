// The updater's own reader and writer of the three catalog locations in the registry key
// "\SoftWare\Ravindo\Velta". The key and value names and the default "Base" folder are those the
// library reads; the lookup order is the updater's own. Paths are 8-bit text in the system's ANSI
// code page (platform/ansipath.h).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace updater {

// No state: every read asks the registry and the file system afresh, every assignment writes the
// current user's hive at once.
class TUpDateBase {
public:
    // The old binary device catalog (value PriborLib): current user, then local machine, each only
    // when it names an existing file, else the default "Velta/Base/Pribor.lib" under the user root.
    // A value of another type than string raises platform::RegistryError.
    std::string PathPriborLib() const;
    // The XML device catalog (value PriborLibName), looked up as PathPriborLib with "Pribor.libx".
    std::string PathPriborLibX() const;
    // The pipe catalog: the current user's TrubLib whenever it exists (also empty or naming no
    // file), else the default "Velta/Base/Trub.lib"; creates the key under the current user.
    std::string PathTrubLib() const;

    // Each writes its value under the current user; a key that cannot be written is passed over.
    void SetPathPriborLib(const std::string& value);
    void SetPathPriborLibX(const std::string& value);
    void SetPathTrubLib(const std::string& value);

private:
    static std::string DeviceLookup(std::u16string_view aValue, std::string_view aDefaultName);
    static void Assign(std::u16string_view aValue, const std::string& aPath);
    // The documents folder followed by "Ravindo", created when missing.
    static std::filesystem::path GetUserRoot();
};

} // namespace updater
