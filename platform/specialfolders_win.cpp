/*
 * Asks the shell for the folder by its CSIDL number, letting it create the folder, and returns an
 * empty path on failure.
 */
#include "platform/specialfolders.h"

#include <windows.h>

#include <shlobj.h>

#include <array>
#include <cwchar>

namespace platform {

std::filesystem::path GetSpecialFolder(SpecialFolder folder) {
    std::array<wchar_t, MAX_PATH> buffer{};
    if (!SHGetSpecialFolderPathW(nullptr, buffer.data(), static_cast<int>(folder), TRUE)) return {};
    return std::wstring(buffer.data(), wcsnlen(buffer.data(), buffer.size()));
}

} // namespace platform
