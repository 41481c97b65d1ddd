#include "platform/files.h"

#include "platform/systemerror.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

FileInUse::~FileInUse() {
    if (fHandle >= 0) ::close(static_cast<int>(fHandle));
}

std::error_code FileInUse::Create(const std::filesystem::path& path, bool replaces) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replaces ? 0600 : 0666);
    if (fd < 0) return LastSystemError();
    fHandle = fd;
    // The lock marks the file in use; the system drops it when the process ends, however it ends.
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return LastSystemError();
    // Another writer's clean-up may have taken the file away in the instant before the lock: the
    // name then leads to it no more.
    struct stat own {};
    struct stat named {};
    if (::fstat(fd, &own) != 0) return LastSystemError();
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == own.st_dev && named.st_ino == own.st_ino)
        return {};
    ::close(fd);
    fHandle = -1;
    return std::make_error_code(std::errc::resource_unavailable_try_again);
}

std::error_code FileInUse::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written =
            ::write(static_cast<int>(fHandle), bytes.data(), std::min<std::size_t>(bytes.size(), 1 << 30));
        if (written >= 0)
            bytes.remove_prefix(static_cast<std::size_t>(written));
        else if (errno != EINTR)
            return LastSystemError();
    }
    return {};
}

std::error_code TakeOver(const std::filesystem::path& written, const std::filesystem::path& replaced) {
    struct stat previous {};
    if (!replaced.empty() && ::stat(replaced.c_str(), &previous) != 0) return LastSystemError();
    const int fd = ::open(written.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return LastSystemError();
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
    const std::error_code ec = done && ::fsync(fd) == 0 ? std::error_code() : LastSystemError();
    ::close(fd);
    return ec;
}

std::error_code ReadRegularFile(const std::filesystem::path& file, std::string& bytes) {
    // Opened without waiting for a pipe's writer; what is not a regular file is refused unread.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return LastSystemError();
    std::error_code ec;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        ec = LastSystemError();
    else if (S_ISDIR(info.st_mode))
        ec = Refusal::Folder;
    else if (!S_ISREG(info.st_mode))
        ec = Refusal::NotAFile;
    // In pieces to the end: only what the file really holds is ever allocated.
    constexpr std::size_t kPiece = 1 << 20;
    bytes.clear();
    while (!ec) {
        const std::size_t old = bytes.size();
        bytes.resize(old + kPiece);
        const ssize_t got = ::read(fd, bytes.data() + old, kPiece);
        bytes.resize(old + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got == 0) break;
        if (got < 0 && errno != EINTR) ec = LastSystemError();
    }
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
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE | STATX_MODE, &info) != 0 || !S_ISREG(info.stx_mode))
        return false;
    // The superuser may write anything, so for it only a file nobody may write is protected, or one
    // the system keeps from being replaced: immutable or append-only.
    if ((info.stx_mode & 0222) == 0 ||
        (info.stx_attributes & info.stx_attributes_mask & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0)
        return true;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM);
}

std::error_code FlushFileToDisk(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return LastSystemError();
    std::error_code ec;
    if (::fsync(fd) != 0) ec = LastSystemError();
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
