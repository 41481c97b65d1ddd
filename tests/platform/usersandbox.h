// Gives a test the user's settings to itself: its own registry key, an empty catalog key
// "\SoftWare\Ravindo\Velta" in both hives, and documents and application data folders in a
// temporary folder; all is put back as it was when the sandbox ends. On Linux the hives and the
// home folder move into the temporary folder; on Windows the real registry is saved and restored
// and the shell folders are redirected, so programs using it take the CTest resource lock
// "user-settings".
#pragma once

#include "tests/platform/testenv.h"

#include <filesystem>
#include <memory>
#include <string>

namespace testenv {

class UserSandbox {
public:
    UserSandbox();
    ~UserSandbox();
    UserSandbox(const UserSandbox&) = delete;
    UserSandbox& operator=(const UserSandbox&) = delete;

    const std::filesystem::path& Temp() const { return fTemp.Path(); }

    // Puts the documents and application data folders below home; neither is created.
    void SetHome(const std::filesystem::path& home);
    std::filesystem::path Documents() const;
    std::filesystem::path AppData() const;

    // A key path, the same in both hives, that no other test uses; removed when the sandbox ends.
    std::u16string ScratchKey() const;

private:
    struct Saved; // what the system's own settings were

    TempFolder fTemp;
    std::filesystem::path fHome;
    std::unique_ptr<Saved> fSaved;
};

} // namespace testenv
