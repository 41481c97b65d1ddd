// Whole-file reads and safe whole-file writes. Catalog files are handled whole in memory.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// Raised when a file cannot be read or written; the message names the file and gives the system's
// reason in parentheses.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole content of a file; raises FileError naming the file when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

// How WriteFileSafely treats the file it replaces.
enum class Backup {
    None,    // the previous file is simply replaced
    KeepBak, // the previous file is kept under its whole name with ".bak" appended
};

// Writes the bytes to a temporary file in the target's folder, flushes it to the disk, moves it
// over the target in one step and flushes the folder, so that after a power loss the name holds
// either the previous file or the whole new one. With KeepBak the previous file is first renamed
// to ".bak"; when that cannot be done the file is replaced without a backup and the reason is
// returned (empty otherwise). A failure to write leaves the previous file untouched, removes the
// temporary file and raises FileError naming the target.
std::error_code WriteFileSafely(const std::filesystem::path& path, std::string_view bytes, Backup backup);

// The name under which a folder holds a file, found as Windows finds it: the path as spelled when
// it exists, else the entry of its folder whose name differs from it only in the case of its
// letters; the path as given when neither exists.
std::filesystem::path ExistingSpelling(const std::filesystem::path& path);

// Makes the second name a hard link to the file; the error is empty on success.
std::error_code HardLink(const std::filesystem::path& file, const std::filesystem::path& second);

// A way of giving a file a second name; HardLink is the one in use.
using LinkStep = std::error_code (*)(const std::filesystem::path& file, const std::filesystem::path& second);

// Gives a file a second name without taking the first away (a backup that leaves the file in
// place): a hard link, or where the link step fails, a copy flushed to the disk. Fails, changing
// nothing, when the second name is taken. The link step is a parameter so that the copy can be
// forced.
std::error_code KeepSecondName(const std::filesystem::path& file, const std::filesystem::path& second,
                               LinkStep linkStep = HardLink);

// The system's own calls under WriteFileSafely, one file per system.
// Creates a file that does not exist yet, writes the bytes and flushes them to the disk.
std::error_code WriteNewFileToDisk(const std::filesystem::path& path, std::string_view bytes);
// Flushes the bytes of a file written elsewhere to the disk, before it replaces another by a rename.
std::error_code FlushFileToDisk(const std::filesystem::path& path);
// Flushes a folder's entries to the disk, so that a rename in it survives a power loss; best effort.
void FlushFolder(const std::filesystem::path& folder);

} // namespace platform
