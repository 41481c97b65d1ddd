// Whole-file reads and safe whole-file writes. Catalog files are handled whole in memory.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// Raised when a file cannot be read or written; the message names the file.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole content of a file; raises FileError naming the file when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

// The first bytes of a file, at most maxBytes (fewer when the file is shorter).
std::string ReadFileHead(const std::filesystem::path& path, std::size_t maxBytes);

// How WriteFileSafely treats the file it replaces.
enum class Backup {
    None,    // the previous file is simply replaced
    KeepBak, // the previous file is kept under its whole name with ".bak" appended
};

// Writes the bytes to a temporary file in the target's folder, flushes it, and only then moves it
// into place (keeping the previous file as ".bak" when asked). A failure leaves the previous file
// untouched, removes the temporary file and raises FileError naming the target.
void WriteFileSafely(const std::filesystem::path& path, std::string_view bytes, Backup backup);

} // namespace platform
