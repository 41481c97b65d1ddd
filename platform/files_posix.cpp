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

std::error_code FileInUse::Create(const std::filesystem::path& path, bool replaces) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replaces ? 0600 : 0666);
    if (fd < 0) return LastError();
    fHandle = fd;
    // The lock marks the file in use; the system drops it when the process ends, however it ends.
    // Should another writer clean the file away in the instant before the lock, the rename fails
    // and says so: nothing is lost.
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return LastError();
    return {};
}

std::error_code FileInUse::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written =
            ::write(static_cast<int>(fHandle), bytes.data(), std::min<std::size_t>(bytes.size(), 1 << 30));
        if (written >= 0)
            bytes.remove_prefix(static_cast<std::size_t>(written));
        else if (errno != EINTR)
            return LastError();
    }
    return {};
}

std::error_code TakeOver(const std::filesystem::path& written, const std::filesystem::path& replaced) {
    struct stat previous {};
    if (!replaced.empty() && ::stat(replaced.c_str(), &previous) != 0) return LastError();
    const int fd = ::open(written.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return LastError();
    bool done = true;
    if (!replaced.empty()) {
        // Owner and group first: changing them may clear the set-id bits, which the mode restores.
        // Only the superuser may give a file away, and a user only a group it is a member of: what
        // may not be given stays the user's own.
        done = ::fchown(fd, previous.st_uid, previous.st_gid) == 0;
        if (!done && errno == EPERM)
            done = ::fchown(fd, static_cast<uid_t>(-1), previous.st_gid) == 0 || errno == EPERM;
        done = done && ::fchmod(fd, previous.st_mode & 07777) == 0;
    }
    const std::error_code ec = done && ::fsync(fd) == 0 ? std::error_code() : LastError();
    ::close(fd);
    return ec;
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
