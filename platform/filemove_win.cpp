/*
 * Moves files with the Win32 move calls: MoveFileExW with the replace flag when the target may be
 * replaced, else plain MoveFileW, which fails on an existing target.
 */
#include "platform/filemove.h"

#include "platform/systemerror.h"

#include <windows.h>

namespace platform {

std::error_code MoveFileTo(const std::filesystem::path& from, const std::filesystem::path& to,
                           IfTargetExists ifExists) {
    // On Windows, path::c_str() yields wide strings, which is what the W calls take.
    const bool moved = ifExists == IfTargetExists::Replace
                           ? MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)
                           : MoveFileW(from.c_str(), to.c_str());
    if (moved) return {};
    return LastSystemError();
}

std::error_code ExchangeNames(const std::filesystem::path&, const std::filesystem::path&) {
    // Windows has no call that swaps two names in one step.
    return std::make_error_code(std::errc::function_not_supported);
}

} // namespace platform
