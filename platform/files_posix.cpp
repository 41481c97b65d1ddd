#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

} // namespace

FileInUse::~FileInUse() {
    if (fHandle >= 0) ::close(static_cast<int>(fHandle));
}

std::error_code FileInUse::Create(const std::filesystem::path& path, std::string_view bytes,
                                  const std::filesystem::path& replaced) {
    struct stat previous {};
    if (!replaced.empty() && ::stat(replaced.c_str(), &previous) != 0) return LastError();
    // A file that replaces another is its owner's alone until it has that file's mode.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replaced.empty() ? 0666 : 0600);
    if (fd < 0) return LastError();
    fHandle = fd;
    // The lock marks the file in use; the system drops it when the process ends, however it ends.
    // Should another writer clean the file away in the instant before the lock, the rename fails
    // and says so: nothing is lost.
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return LastError();
    if (!replaced.empty()) {
        // The group first: changing it may clear the set-group bit, which the mode then restores.
        // A group the user is not a member of cannot be given: the user's own then stays.
        if (::fchown(fd, static_cast<uid_t>(-1), previous.st_gid) != 0 && errno != EPERM) return LastError();
        if (::fchmod(fd, previous.st_mode & 07777) != 0) return LastError();
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), 1 << 30));
        if (written >= 0)
            bytes.remove_prefix(static_cast<std::size_t>(written));
        else if (errno != EINTR)
            return LastError();
    }
    return ::fsync(fd) == 0 ? std::error_code() : LastError();
}

void RemoveLeftOver(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    // A lock that can be taken is held by nobody: the writer is gone.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
}

bool WriteProtected(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // The superuser may write anything, so for it only a file nobody may write is protected.
    if ((info.st_mode & 0222) == 0) return true;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

std::error_code FlushFileToDisk(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return LastError();
    std::error_code ec;
    if (::fsync(fd) != 0) ec = LastError();
    ::close(fd);
    return ec;
}

void FlushFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd); // some file systems cannot flush a folder; the rename is done all the same
    ::close(fd);
}

} // namespace platform
