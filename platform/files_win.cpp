#include "platform/files.h"

#include "platform/systemerror.h"

#include <windows.h>

#include <algorithm>

namespace platform {

namespace {

HANDLE Handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

FileInUse::~FileInUse() {
    if (Handle(fHandle) != INVALID_HANDLE_VALUE) CloseHandle(Handle(fHandle));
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

void RemoveLeftOver(const std::filesystem::path& path) {
    // Opened without sharing, which fails while its writer has it open; deleted when closed.
    const HANDLE file = CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

bool WriteProtected(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_READONLY);
}

std::error_code FlushFileToDisk(const std::filesystem::path& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastSystemError();
    std::error_code ec;
    if (!FlushFileBuffers(file)) ec = LastSystemError();
    CloseHandle(file);
    return ec;
}

void FlushFolder(const std::filesystem::path& folder) {
    // A folder's entries are flushed through a handle opened for writing with backup semantics.
    const HANDLE handle = CreateFileW(folder.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    FlushFileBuffers(handle); // best effort: the rename is done all the same
    CloseHandle(handle);
}

} // namespace platform
