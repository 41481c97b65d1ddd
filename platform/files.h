// Whole-file reads and safe whole-file writes. Catalog files are handled whole in memory.
#pragma once

#include <cstdint>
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

// Why a file may not be replaced; refused before anything changes. The message says it to the user.
enum class Refusal {
    NotAFile = 1,         // the name leads to something that is neither a file nor a folder
    Folder,               // the name leads to a folder
    FileWriteProtected,   // the user may not write the file
    FolderWriteProtected, // the user may not make or replace files in its folder
};
std::error_code make_error_code(Refusal refusal);

// How WriteFileSafely treats the file it replaces.
enum class Backup {
    None,    // the previous file is simply replaced
    KeepBak, // the previous file is kept under its whole name with ".bak" appended
};

// Makes the second name a hard link to the file; the error is empty on success.
std::error_code HardLink(const std::filesystem::path& file, const std::filesystem::path& second);

// The step that gives a file a second name by a link; a parameter so that tests can make it fail.
using LinkStep = std::error_code (*)(const std::filesystem::path& file, const std::filesystem::path& second);

// Gives a file a second name without taking the first away (a backup that leaves the file in
// place): a hard link, or where the link step fails, a copy flushed to the disk. Fails, changing
// nothing, when the second name is taken.
std::error_code KeepSecondName(const std::filesystem::path& file, const std::filesystem::path& second,
                               LinkStep linkStep = HardLink);

// Writes the bytes in place of the file, so that its name always holds a whole file, the previous
// one or the new one, whenever the process is stopped or the power fails:
// - the file written is the one the name leads to: the spelling its folder holds (names differing
//   only in case are one file) followed through symbolic links, which stay links;
// - a file (or, with KeepBak, its ".bak") that the user may not write is refused: FileError
//   "Файл защищён от записи: " + that file, and nothing changes;
// - the bytes go to a temporary file beside it, which takes the mode and, where the user may set
//   it, the group of the file replaced (a new file gets the mode the umask gives), and are flushed
//   to the disk; temporary files of that name that a killed write left behind are removed first;
// - with KeepBak the file replaced gets its ".bak" name as a second name (KeepSecondName with the
//   link step given); when that cannot be done the file is replaced without a backup and the
//   reason is returned (empty otherwise);
// - the temporary file replaces the name in one step and the folder is flushed.
// A failure to write leaves the file untouched (its ".bak" may already hold it), removes the
// temporary file and raises FileError naming the file.
std::error_code WriteFileSafely(const std::filesystem::path& path, std::string_view bytes, Backup backup,
                                LinkStep linkStep = HardLink);

// Puts a whole file, written and closed beside the target (in the folder of the file the target's
// name leads to), into the target's place as WriteFileSafely does: the spelling the folder holds,
// through symbolic links; the owner (where the process may set it), group (where the user may) and
// mode of the file replaced (a new file keeps the mode it was written with); flushed to the disk;
// one rename; the folder flushed. A target that exists and is not a regular file, or that the user
// may not write, is refused (a Refusal). On failure nothing changes and `written` is left for the
// caller to remove; the error says why.
std::error_code InstallFile(const std::filesystem::path& written, const std::filesystem::path& path);

// The name under which a folder holds a file, found as Windows finds it: the path as spelled when
// the folder holds that spelling, else the entry of its folder whose name differs from it only in
// the case of its letters; the path as given when neither exists.
std::filesystem::path ExistingSpelling(const std::filesystem::path& path);

// The file a write of `path` replaces: the spelling its folder holds (ExistingSpelling), followed
// through symbolic links to the file they lead to. When a link cannot be read or the links go round,
// the error says why and the name reached is returned.
std::filesystem::path FileToReplace(const std::filesystem::path& path, std::error_code& error);

// The system's own calls under WriteFileSafely, one file per system.

// A file this process writes beside the one it will replace. It is marked in use while the object
// lives, so that another writer does not take it for one a killed write left behind.
class FileInUse {
public:
    FileInUse() = default;
    ~FileInUse(); // closes the file
    FileInUse(const FileInUse&) = delete;
    FileInUse& operator=(const FileInUse&) = delete;

    // Creates the file, which must not exist. One that is to replace another (`replaces`) is its
    // owner's alone until TakeOver gives it that file's mode; a new one has the mode the umask gives
    // (on Windows the folder gives it its rights).
    std::error_code Create(const std::filesystem::path& path, bool replaces);
    // Writes all the bytes after those written before, or says why it could not.
    std::error_code Write(std::string_view bytes);

private:
    std::intptr_t fHandle = -1;
};

// Gives a file written beside `replaced` the owner (where the process may set it), the group (where
// the user may) and the mode of `replaced`, nothing of it when `replaced` is empty, and flushes it
// to the disk. On Windows the folder gives both files their rights: only the flush is left.
std::error_code TakeOver(const std::filesystem::path& written, const std::filesystem::path& replaced);
// Removes a file that a killed write left behind; one that a living writer has in use stays.
void RemoveLeftOver(const std::filesystem::path& path);
// Whether the user may not write the file: on Windows its read-only attribute; elsewhere the mode
// denies it to the user, or, for the superuser, to everyone. A missing file or a folder is not.
bool WriteProtected(const std::filesystem::path& path);
// Flushes the bytes of a file written elsewhere to the disk, before it replaces another by a rename.
std::error_code FlushFileToDisk(const std::filesystem::path& path);
// Flushes a folder's entries to the disk, so that a rename in it survives a power loss; best effort.
void FlushFolder(const std::filesystem::path& folder);

} // namespace platform

template <>
struct std::is_error_code_enum<platform::Refusal> : std::true_type {};
