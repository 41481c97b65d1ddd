#include "platform/files.h"

#include <windows.h>

#include <algorithm>

namespace platform {

namespace {

std::error_code LastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

} // namespace

std::error_code WriteNewFileToDisk(const std::filesystem::path& path, std::string_view bytes) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    std::error_code ec;
    while (!bytes.empty() && !ec) {
        DWORD written = 0;
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
        if (WriteFile(file, bytes.data(), piece, &written, nullptr))
            bytes.remove_prefix(written);
        else
            ec = LastError();
    }
    if (!ec && !FlushFileBuffers(file)) ec = LastError();
    if (!CloseHandle(file) && !ec) ec = LastError();
    return ec;
}

std::error_code FlushFileToDisk(const std::filesystem::path& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    std::error_code ec;
    if (!FlushFileBuffers(file)) ec = LastError();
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
