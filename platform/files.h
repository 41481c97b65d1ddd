// Whole-file reads and safe whole-file writes. Catalog files are handled whole in memory.
#pragma once

#include "platform/filemove.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

// Raised when a file cannot be read or written; the message names the file and gives the system's
// reason in parentheses.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole content of the file the name means (FindFile), as much as it holds; raises FileError
// naming the file when it cannot be read, refusing a folder, a pipe or a device without opening it.
std::string ReadWholeFile(const std::filesystem::path& path);

// Why a name may not be read or replaced; refused before anything changes. The message says it to
// the user.
enum class Refusal {
    NotAFile = 1,         // the name leads to something that is neither a file nor a folder
    Folder,               // the name leads to a folder
    FileWriteProtected,   // the user may not write the file
    FolderWriteProtected, // the user may not make or replace files in its folder
};
std::error_code make_error_code(Refusal refusal);
// Whether the error is a Refusal.
bool IsRefusal(const std::error_code& ec);

// What a name is looked up for: a write also refuses a file the user may not write.
enum class Access { Read, Write };

// The file a name means.
struct NamedFile {
    std::filesystem::path name; // the spelling its folder holds; the name as given where it holds none
    std::filesystem::path file; // where `name` leads: followed through symbolic links, each spelled so
    bool exists = false;        // `file` is a regular file to use; false with an error or a free name
    std::error_code error;      // why the name may not be used; `file` is the file it concerns
};

// Which file a name means, for reads and writes alike, so that a read finds what a write replaces.
// Names that differ only in case are one file, as on Windows: the exact spelling when the folder
// holds it, else the one differing only in case (the first in byte order where a file system that
// tells case apart holds several), followed through symbolic links. The error: the folder cannot be
// listed (so no spelling can be told); a link cannot be followed; a Refusal: a folder, anything
// else than a regular file (a pipe, a device), for a write a file the user may not write.
NamedFile FindFile(const std::filesystem::path& path, Access access = Access::Read);

// ReadWholeFile of the file FindFile found for `path`, so that a caller that looked the name up
// reads the very file it found.
std::string ReadWholeFile(const std::filesystem::path& path, const NamedFile& found);

// The names in the folder of `path` that differ from its name at most in case (the name as spelled
// included, where the folder holds it), in byte order; names that lead by symbolic links to one of
// them count once, hard links are names of their own (a rename onto one leaves the other the
// previous file). Nothing, with the error, when the folder cannot be listed.
std::vector<std::filesystem::path> Spellings(const std::filesystem::path& path, std::error_code& error);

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
// place): a hard link, or where the link step fails, a copy with the file's owner, group and mode
// (as TakeOver gives them). A copy counts only when every byte was written, it is on the disk and
// its size is the file's; one cut short (a full disk, a size limit) is removed and the error gives
// the reason of the failed write. Fails, changing nothing, when the second name is taken.
std::error_code KeepSecondName(const std::filesystem::path& file, const std::filesystem::path& second,
                               LinkStep linkStep = HardLink);

// Writes the bytes in place of the file, so that its name and its ".bak" always hold a whole file,
// the previous one or the new one, whenever the process is stopped or the power fails:
// - the file written is the one the name leads to: the spelling its folder holds (names differing
//   only in case are one file) followed through symbolic links, which stay links;
// - refused, before anything changes, with FileError: a name that leads to something other than a
//   regular file ("Не удалось заменить файл: " + that, with why); a file the user may not write
//   ("Файл защищён от записи: " + that file, WriteProtected); a folder in which the user may not
//   make files ("Папка защищена от записи: " + the folder);
// - what killed saves left in the folder is cleared first: only this program's hidden temporary
//   names, never one a living writer has in use, never a user's file, and never the only copy of a
//   version (a ".bak" kept aside by a save killed in its last steps goes back to its name);
// - the bytes go to a temporary file beside it, a hidden name marked as this program's with random
//   digits drawn anew in every process, its owner's alone and marked in use (FileInUse), which is
//   then given the owner, group and mode of the file replaced, flushed and closed (FileInUse::Finish);
// - with KeepBak the ".bak" (the file's whole name with ".bak" appended, or that name in another
//   case where it leads back to this file) is made ready: a second name of the file replaced
//   (KeepSecondName with the link step given), and the ".bak" found kept aside under a hidden name
//   until the new file is in place;
// - then, with no other step between, the ".bak" becomes the file replaced in one rename and the new
//   file takes the name in another; the folder is flushed.
// A ".bak" that cannot be replaced (a folder holds its name, or the system denies the rename or
// a copy of it) is left as it is and the file replaced without a backup, the reason returned (empty
// otherwise); a backup that cannot be written (no room for its copy) fails the save. A save that
// fails leaves the file and its ".bak" as they were, removes its temporary files and raises
// FileError naming the file, with the reason; so does a save whose folder cannot be flushed, the
// new file then being in place with the previous one as its ".bak".
std::error_code WriteFileSafely(const std::filesystem::path& path, std::string_view bytes, Backup backup,
                                LinkStep linkStep = HardLink);

// Puts a whole file, written and closed beside the target (in the folder of the file the target's
// name leads to), into the target's place as WriteFileSafely does: the spelling the folder holds,
// through symbolic links; the owner (where the process may set it), group (where the user may) and
// mode of the file replaced (a new file keeps the mode it was written with); flushed to the disk and
// closed (TakeOver); one rename; the folder flushed. A folder that cannot be flushed is an error,
// the file being in place. A target that exists and is not a regular file, or that the user
// may not write, is refused (a Refusal). On failure nothing changes and `written` is left for the
// caller to remove; the error says why.
std::error_code InstallFile(const std::filesystem::path& written, const std::filesystem::path& path);

// The step that swaps two names in one step; a parameter so that tests can make it fail as file
// systems without it do.
using ExchangeStep = std::error_code (*)(const std::filesystem::path& a, const std::filesystem::path& b);

// As InstallFile, and the file replaced stays under `kept`, a free name in the same folder. Where
// the system swaps two names in one step, `kept` is first a second name of the file arriving, then
// swapped with the file in place: it takes the very file that was there at that instant, a save
// made meanwhile included, and a kill leaves it a second name of `written` or the replaced file.
// Elsewhere `kept` is a second name of the file in place (KeepSecondName) made just before the
// rename. A new file keeps nothing.
std::error_code InstallKeeping(const std::filesystem::path& written, const std::filesystem::path& path,
                               const std::filesystem::path& kept, LinkStep linkStep = HardLink,
                               ExchangeStep exchangeStep = ExchangeNames);

// The system's own calls under ReadWholeFile and WriteFileSafely, one file per system.

// Reads all a regular file holds, up to its end as it is read; anything else (a pipe, a device, a
// folder) is refused as a Refusal without waiting on it.
std::error_code ReadRegularFile(const std::filesystem::path& file, std::string& bytes);

// A file this process writes beside the one it will replace. It is marked in use while the object
// lives, so that another writer does not take it for one a killed write left behind.
class FileInUse {
public:
    FileInUse() = default;
    ~FileInUse(); // closes the file
    FileInUse(const FileInUse&) = delete;
    FileInUse& operator=(const FileInUse&) = delete;

    // Creates the file, which must not exist, and marks it in use. One that is to replace another
    // (`replaces`) is its owner's alone until Finish gives it that file's mode; a new one has the
    // mode the umask gives (on Windows the folder gives it its rights). Where a mark can only follow
    // the making (a lock), another writer's clean-up may take the file away in between: the error
    // is then std::errc::resource_unavailable_try_again, and another name must serve.
    std::error_code Create(const std::filesystem::path& path, bool replaces);
    // Writes all the bytes after those written before, or says why it could not.
    std::error_code Write(std::string_view bytes);
    // Gives the file what TakeOver gives it, flushes it to the disk and closes it, each step checked
    // (some file systems report a failed write only at the close). The file stays marked in use
    // until the object ends. Nothing may be written after.
    std::error_code Finish(const std::filesystem::path& replaced);

private:
    std::intptr_t fHandle = -1;
    std::intptr_t fMark = -1; // a second handle of the file, which keeps the mark after the close
};

// Gives a file written beside `replaced` the owner (where the process may set it), the group (where
// the user may) and the mode of `replaced`, nothing of it when `replaced` is empty, flushes it to
// the disk and closes it, each step checked. On Windows the folder gives both files their rights:
// only the flush is left.
std::error_code TakeOver(const std::filesystem::path& written, const std::filesystem::path& replaced);
// Removes a file that a killed write left behind and says so; one that a living writer has in use
// stays, and one already gone is none to remove (false).
bool RemoveLeftOver(const std::filesystem::path& path);
// Whether the user may not write the file: on Windows its read-only attribute; elsewhere the mode
// denies it to the user (or, for the superuser, to everyone), or the file is immutable or
// append-only. A missing file or a folder is not.
bool WriteProtected(const std::filesystem::path& path);
// Whether a rename in a folder the user may write may replace the file: on Windows not one with the
// read-only attribute; elsewhere any, whatever its mode or owner.
bool RenameMayReplace(const std::filesystem::path& file);
// Flushes the bytes of a file written elsewhere to the disk, before it replaces another by a rename.
std::error_code FlushFileToDisk(const std::filesystem::path& path);
// Flushes a folder's entries to the disk, so that a rename in it survives a power loss; the error
// says why it could not be opened, flushed or closed (a file system that has no such flush is none).
std::error_code FlushFolder(const std::filesystem::path& folder);

} // namespace platform

template <> struct std::is_error_code_enum<platform::Refusal> : std::true_type {};
