#include "platform/files.h"

#include "platform/systemerror.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

HANDLE Handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Flushes an open file to the disk and closes it, each step checked.
std::error_code FlushAndClose(HANDLE file) {
    std::error_code ec;
    if (!FlushFileBuffers(file)) ec = LastSystemError();
    if (!CloseHandle(file) && !ec) ec = LastSystemError();
    return ec;
}

} // namespace

FileInUse::~FileInUse() {
    if (Handle(fHandle) != INVALID_HANDLE_VALUE) CloseHandle(Handle(fHandle));
    if (Handle(fMark) != INVALID_HANDLE_VALUE) CloseHandle(Handle(fMark));
}

std::error_code FileInUse::Create(const std::filesystem::path& path, bool) {
    // Kept open, shared only for the flush and the rename, which marks it in use: a writer that
    // finds it cannot open it to delete it.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastSystemError();
    fHandle = reinterpret_cast<std::intptr_t>(file);
    return {};
}

std::error_code FileInUse::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
        if (!WriteFile(Handle(fHandle), bytes.data(), piece, &written, nullptr)) return LastSystemError();
        bytes.remove_prefix(written);
    }
    return {};
}

std::error_code FileInUse::Finish(const std::filesystem::path&) {
    // A second handle of the file keeps it marked in use after the close.
    HANDLE mark = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), Handle(fHandle), GetCurrentProcess(), &mark, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return LastSystemError();
    fMark = reinterpret_cast<std::intptr_t>(mark);
    return FlushAndClose(
        Handle(std::exchange(fHandle, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))));
}

std::error_code TakeOver(const std::filesystem::path& written, const std::filesystem::path&) {
    return FlushFileToDisk(written);
}

std::error_code ReadRegularFile(const std::filesystem::path& file, std::string& bytes) {
    const HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastSystemError();
    std::error_code ec;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        ec = LastSystemError();
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        ec = Refusal::Folder;
    else if (GetFileType(handle) != FILE_TYPE_DISK)
        ec = Refusal::NotAFile;
    // In pieces to the end: only what the file really holds is ever allocated.
    constexpr DWORD kPiece = 1 << 20;
    bytes.clear();
    while (!ec) {
        const std::size_t old = bytes.size();
        bytes.resize(old + kPiece);
        DWORD got = 0;
        const bool read = ReadFile(handle, bytes.data() + old, kPiece, &got, nullptr);
        bytes.resize(old + got);
        if (!read)
            ec = LastSystemError();
        else if (got == 0)
            break;
    }
    CloseHandle(handle);
    return ec;
}

bool RemoveLeftOver(const std::filesystem::path& path) {
    // Opened without sharing, which fails while its writer has it open; deleted when closed.
    const HANDLE file = CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false; // in use, or gone: renamed by its writer
    CloseHandle(file);
    return true;
}

bool WriteProtected(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_READONLY);
}

bool RenameMayReplace(const std::filesystem::path& file) {
    return !WriteProtected(file);
}

std::error_code FlushFileToDisk(const std::filesystem::path& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastSystemError();
    return FlushAndClose(file);
}

std::error_code FlushFolder(const std::filesystem::path& folder) {
    // A folder's entries are flushed through a handle opened for writing with backup semantics.
    const HANDLE handle = CreateFileW(folder.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastSystemError();
    // A file system that cannot flush a folder says so: it has nothing more to make durable.
    std::error_code ec = FlushAndClose(handle);
    return ec.value() == ERROR_INVALID_FUNCTION ? std::error_code() : ec;
}

} // namespace platform
