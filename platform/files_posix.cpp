#include "platform/files.h"

#include "platform/systemerror.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform {

namespace {

// Closes a file, saying what the close reports: some file systems report a failed write only there.
std::error_code Close(int fd) {
    return ::close(fd) == 0 ? std::error_code() : LastSystemError();
}

// Gives an open file the owner (where the process may set it), group (where the user may) and mode
// of `replaced`, nothing of it when `replaced` is empty, and flushes it to the disk.
std::error_code TakeOverOpen(int fd, const std::filesystem::path& replaced) {
    struct stat previous {};
    if (!replaced.empty() && ::stat(replaced.c_str(), &previous) != 0) return LastSystemError();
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
    return done && ::fsync(fd) == 0 ? std::error_code() : LastSystemError();
}

} // namespace

FileInUse::~FileInUse() {
    if (fHandle >= 0) ::close(static_cast<int>(fHandle));
    if (fMark >= 0) ::close(static_cast<int>(fMark));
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

std::error_code FileInUse::Finish(const std::filesystem::path& replaced) {
    // The lock belongs to the open file, which a second descriptor keeps open after the close.
    fMark = ::fcntl(static_cast<int>(fHandle), F_DUPFD_CLOEXEC, 0);
    if (fMark < 0) return LastSystemError();
    const std::error_code ec = TakeOverOpen(static_cast<int>(fHandle), replaced);
    const std::error_code closed = Close(static_cast<int>(std::exchange(fHandle, -1)));
    return ec ? ec : closed;
}

std::error_code TakeOver(const std::filesystem::path& written, const std::filesystem::path& replaced) {
    const int fd = ::open(written.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return LastSystemError();
    const std::error_code ec = TakeOverOpen(fd, replaced);
    const std::error_code closed = Close(fd);
    return ec ? ec : closed;
}

bool RemoveLeftOver(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false; // gone: its writer renamed it, or another clean-up took it
    // A lock that can be taken is held by nobody: the writer is gone.
    const bool left = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (left) ::unlink(path.c_str());
    ::close(fd);
    return left;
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

bool RenameMayReplace(const std::filesystem::path&) {
    return true;
}

std::error_code FlushFileToDisk(const std::filesystem::path& path) {
    return TakeOver(path, {});
}

std::error_code FlushFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastSystemError();
    // A file system that cannot flush a folder says EINVAL: it has nothing more to make durable.
    const std::error_code ec = ::fsync(fd) == 0 || errno == EINVAL ? std::error_code() : LastSystemError();
    const std::error_code closed = Close(fd);
    return ec ? ec : closed;
}

} // namespace platform
