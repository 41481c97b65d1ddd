#include "platform/files.h"

#include "platform/ansipath.h"
#include "platform/filemove.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <random>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

// "What: name (detail)".
std::string Describe(std::string_view what, const fs::path& path, const std::string& detail) {
    std::string text(what);
    text.append(": ").append(PathToUtf8(path));
    if (!detail.empty()) text.append(" (").append(detail).append(")");
    return text;
}

// The reason of the last failed C library call, when it left one.
std::string LastErrorText() {
    return errno != 0 ? std::generic_category().message(errno) : std::string();
}

// The folder that holds a file, "." for a bare name.
fs::path FolderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// Temporary files of a target are named after it: its name, ".tmp" and a number. The backup is
// made under that name with ".bak" appended before it replaces the ".bak".
constexpr std::string_view kTemporary = ".tmp";
constexpr std::string_view kCompanion = ".bak";

// A name beside the target that no other writer picks at the same moment, a forked one included.
fs::path TemporaryBeside(const fs::path& path) {
    fs::path tmp = path;
    tmp += std::string(kTemporary) + std::to_string(std::random_device{}() % 1000000000U);
    return tmp;
}

// Whether `name` is the target's name followed by ".tmp" and digits, and then `tail`.
bool IsTemporaryOf(const fs::path::string_type& name, const fs::path::string_type& target,
                   std::string_view tail) {
    const std::size_t start = target.size() + kTemporary.size();
    if (name.size() <= start + tail.size() || name.compare(0, target.size(), target) != 0) return false;
    const auto equal = [&](std::size_t at, std::string_view text) {
        return std::equal(text.begin(), text.end(), name.begin() + static_cast<std::ptrdiff_t>(at));
    };
    if (!equal(target.size(), kTemporary) || !equal(name.size() - tail.size(), tail)) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(start),
                       name.end() - static_cast<std::ptrdiff_t>(tail.size()),
                       [](auto c) { return c >= '0' && c <= '9'; });
}

// Removes what killed writes of the target left behind: its temporary files that no living writer
// has in use, then the backup names whose temporary file is gone (a living writer renames its
// backup name before its temporary file).
void RemoveLeftOvers(const fs::path& target) {
    const fs::path folder = FolderOf(target);
    const fs::path::string_type name = target.filename().native();
    std::error_code ec;
    std::vector<fs::path> companions;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path::string_type entry = it->path().filename().native();
        if (IsTemporaryOf(entry, name, ""))
            RemoveLeftOver(it->path());
        else if (IsTemporaryOf(entry, name, kCompanion))
            companions.push_back(it->path());
    }
    for (const fs::path& companion : companions) {
        fs::path own = companion;
        own.replace_extension();
        if (!fs::exists(fs::symlink_status(own, ec))) fs::remove(companion, ec);
    }
}

// The messages of the refusals.
class RefusalCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "refusal"; }
    std::string message(int value) const override {
        switch (static_cast<Refusal>(value)) {
        case Refusal::NotAFile: return "это не обычный файл";
        case Refusal::Folder: return "это папка";
        case Refusal::FileWriteProtected: return "файл защищён от записи";
        case Refusal::FolderWriteProtected: return "папка защищена от записи";
        }
        return "отказано";
    }
};

// The file a write of a name replaces, once it is known that it may be replaced.
struct Target {
    fs::path file;       // the spelling the folder holds, at the end of the links
    bool exists = false; // a regular file to replace, else a new one
};

// Finds the file a write of `path` replaces and refuses one that may not be: the error, with
// `target.file` the file it concerns.
std::error_code Resolve(const fs::path& path, Target& target) {
    std::error_code ec;
    target.file = FileToReplace(path, ec);
    if (ec) return ec;
    const fs::file_status status = fs::status(target.file, ec);
    target.exists = fs::is_regular_file(status);
    if (fs::is_directory(status)) return Refusal::Folder;
    if (fs::exists(status) && !target.exists) return Refusal::NotAFile;
    if (WriteProtected(target.file)) return Refusal::FileWriteProtected;
    return {};
}

// The steps every replace ends with: the file written takes over what the file replaced had, is
// flushed, replaces it in one rename, and the folder is flushed.
std::error_code Install(const fs::path& written, const Target& target) {
    std::error_code ec = TakeOver(written, target.exists ? target.file : fs::path());
    if (!ec) ec = MoveFileTo(written, target.file, IfTargetExists::Replace);
    if (!ec) FlushFolder(FolderOf(target.file));
    return ec;
}

// The FileError of a refusal or failure about `subject`; `what` begins the message of a failure.
FileError Failure(std::string_view what, const fs::path& subject, const std::error_code& ec) {
    if (ec == Refusal::FileWriteProtected) return FileError(Describe("Файл защищён от записи", subject, ""));
    if (ec == Refusal::FolderWriteProtected) return FileError(Describe("Папка защищена от записи", subject, ""));
    return FileError(Describe(what, subject, ec.message()));
}

// Makes the ".bak" a second name of the file, replacing the previous ".bak" in one step, so that
// the ".bak" too always holds a whole file.
std::error_code KeepBackup(const fs::path& file, const fs::path& bak, const fs::path& companion,
                           LinkStep linkStep) {
    // A save stopped after making the ".bak" left it a name of the file already; a rename between
    // two names of one file would do nothing and leave the second name behind.
    std::error_code ec;
    if (fs::equivalent(file, bak, ec)) return {};
    ec = KeepSecondName(file, companion, linkStep);
    if (!ec && (ec = MoveFileTo(companion, bak, IfTargetExists::Replace))) {
        std::error_code ignored;
        fs::remove(companion, ignored);
    }
    return ec;
}

} // namespace

std::string ReadWholeFile(const fs::path& path) {
    // A folder opens on some systems but cannot be read, so it is refused.
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw FileError(Describe("Не удалось открыть файл", path, "это папка"));
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) throw FileError(Describe("Не удалось открыть файл", path, LastErrorText()));
    // Read in pieces, so that only what the file really holds is ever allocated.
    std::string bytes;
    constexpr std::size_t kPiece = 1 << 20;
    while (in) {
        const std::size_t old = bytes.size();
        bytes.resize(old + kPiece);
        in.read(bytes.data() + old, static_cast<std::streamsize>(kPiece));
        bytes.resize(old + static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) throw FileError(Describe("Не удалось прочитать файл", path, LastErrorText()));
    return bytes;
}

fs::path ExistingSpelling(const fs::path& path) {
    const std::optional<std::u16string> name = Utf8ToUtf16(PathToUtf8(path.filename()));
    if (!name || name->empty()) return path;
    // The folder is read even when the name as spelled exists: a file system that ignores case
    // finds the file under any spelling. Where two spellings exist (a file system that tells case
    // apart), the exact one wins, else the first in byte order, so that every run picks the same.
    std::error_code ec;
    fs::path found;
    const fs::path folder = FolderOf(path);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path().filename();
        if (entry == path.filename()) return path;
        const std::optional<std::u16string> spelling = Utf8ToUtf16(PathToUtf8(entry));
        if (spelling && SameTextIgnoringCase(*spelling, *name) && (found.empty() || entry < found))
            found = entry;
    }
    return found.empty() ? path : path.parent_path() / found;
}

fs::path FileToReplace(const fs::path& path, std::error_code& error) {
    constexpr int kMaxLinks = 40; // as many as the system follows before it gives up
    error.clear();
    fs::path file = ExistingSpelling(path);
    std::error_code ignored;
    for (int links = 0; fs::is_symlink(fs::symlink_status(file, ignored)); ++links) {
        const fs::path target = fs::read_symlink(file, error);
        if (!error && links == kMaxLinks)
            error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        if (error) break;
        file = ExistingSpelling(target.is_absolute() ? target : file.parent_path() / target);
    }
    return file;
}

std::error_code HardLink(const fs::path& file, const fs::path& second) {
    std::error_code ec;
    fs::create_hard_link(file, second, ec);
    return ec;
}

std::error_code KeepSecondName(const fs::path& file, const fs::path& second, LinkStep linkStep) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(second, ec))) return std::make_error_code(std::errc::file_exists);
    if (!linkStep(file, second)) return {};
    // No link here (FAT, exFAT, a file of another user under protected links): a copy, on the disk
    // before anything relies on it. A copy cut short (a full disk) is no copy: it goes, unless the
    // name was taken meanwhile.
    std::error_code ignored;
    if (fs::copy_file(file, second, ec); ec) {
        if (ec != std::errc::file_exists) fs::remove(second, ignored);
        return ec;
    }
    if ((ec = FlushFileToDisk(second))) fs::remove(second, ignored);
    return ec;
}

std::error_code make_error_code(Refusal refusal) {
    static const RefusalCategory category;
    return {static_cast<int>(refusal), category};
}

std::error_code InstallFile(const fs::path& written, const fs::path& path) {
    Target target;
    std::error_code ec = Resolve(path, target);
    if (!ec) ec = Install(written, target);
    return ec;
}

std::error_code WriteFileSafely(const fs::path& path, std::string_view bytes, Backup backup,
                                LinkStep linkStep) {
    Target target;
    if (const std::error_code ec = Resolve(path, target)) {
        if (ec.category() == make_error_code(Refusal::NotAFile).category())
            throw Failure("Не удалось заменить файл", target.file, ec);
        throw Failure("Не удалось записать файл", path, ec);
    }
    fs::path bak = target.file;
    bak += kCompanion;
    bak = ExistingSpelling(bak);
    const bool keepBak = backup == Backup::KeepBak && target.exists;
    if (keepBak && WriteProtected(bak)) throw Failure("", bak, Refusal::FileWriteProtected);
    RemoveLeftOvers(target.file);

    std::error_code ignored;
    const fs::path tmp = TemporaryBeside(target.file);
    FileInUse written;
    std::error_code ec = written.Create(tmp, target.exists);
    if (!ec) ec = written.Write(bytes);
    if (ec) {
        fs::remove(tmp, ignored);
        throw FileError(Describe("Не удалось записать файл", path, ec.message()));
    }
    fs::path companion = tmp;
    companion += kCompanion;
    const std::error_code backupError =
        keepBak ? KeepBackup(target.file, bak, companion, linkStep) : std::error_code();
    if ((ec = Install(tmp, target))) {
        fs::remove(tmp, ignored);
        throw FileError(Describe("Не удалось заменить файл", path, ec.message()));
    }
    return backupError;
}

} // namespace platform
