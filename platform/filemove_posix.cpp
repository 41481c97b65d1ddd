/*
 * Moves and swaps file names through renameat2, whose flags either refuse an existing target or
 * exchange two names in one kernel call.
 */
#include "platform/filemove.h"

#include "platform/systemerror.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace platform {

namespace fs = std::filesystem;

std::error_code MoveFileTo(const fs::path& from, const fs::path& to, IfTargetExists ifExists) {
    std::error_code ec;
    if (ifExists == IfTargetExists::Fail) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return ec;
        // File systems without the flag get the test and the rename as two steps.
        if (errno != EINVAL && errno != ENOSYS) return LastSystemError();
        // symlink_status does not follow links, so even a dangling link at the target counts as
        // existing and fails the move.
        if (fs::exists(fs::symlink_status(to, ec))) return std::make_error_code(std::errc::file_exists);
    }
    fs::rename(from, to, ec);
    return ec;
}

std::error_code ExchangeNames(const fs::path& a, const fs::path& b) {
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return {};
    return LastSystemError();
}

} // namespace platform
