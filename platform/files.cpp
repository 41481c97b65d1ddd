#include "platform/files.h"

#include "platform/ansipath.h"
#include "platform/filemove.h"
#include "platform/text.h"

#include <cerrno>
#include <fstream>
#include <optional>
#include <random>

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

// A name beside the target that no other writer picks at the same moment.
fs::path TemporaryBeside(const fs::path& path) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    fs::path tmp = path;
    tmp += ".tmp" + std::to_string(random() % 1000000000ULL);
    return tmp;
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
    const fs::path name = path.filename();
    const std::optional<std::u16string> wanted = Utf8ToUtf16(PathToUtf8(name));
    if (!wanted || wanted->empty()) return path;
    // The folder is listed even where the system finds the name itself, as Windows does, so that
    // the answer is the folder's own spelling. Where two spellings exist (a file system that tells
    // case apart), the exact one wins, else the first in byte order, so that every run picks the same.
    fs::path found;
    std::error_code ec;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path().filename();
        if (entry == name) return path;
        const std::optional<std::u16string> spelling = Utf8ToUtf16(PathToUtf8(entry));
        if (spelling && SameTextIgnoringCase(*spelling, *wanted) && (found.empty() || entry < found)) found = entry;
    }
    return found.empty() ? path : path.parent_path() / found;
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
    // before anything relies on it.
    if (fs::copy_file(file, second, ec); ec) return ec;
    if ((ec = FlushFileToDisk(second))) {
        std::error_code ignored;
        fs::remove(second, ignored);
    }
    return ec;
}

std::error_code WriteFileSafely(const fs::path& path, std::string_view bytes, Backup backup) {
    std::error_code ignored;
    const fs::path tmp = TemporaryBeside(path);
    if (const std::error_code ec = WriteNewFileToDisk(tmp, bytes)) {
        fs::remove(tmp, ignored);
        throw FileError(Describe("Не удалось записать файл", path, ec.message()));
    }
    fs::path bak = path;
    bak += ".bak";
    std::error_code backupError;
    bool keptBak = false;
    if (backup == Backup::KeepBak && fs::exists(path, ignored)) {
        fs::remove(bak, backupError);
        if (!backupError) backupError = MoveFileTo(path, bak, IfTargetExists::Fail);
        keptBak = !backupError;
    }
    if (const std::error_code ec = MoveFileTo(tmp, path, IfTargetExists::Replace)) {
        if (keptBak) MoveFileTo(bak, path, IfTargetExists::Fail); // put the current file back
        fs::remove(tmp, ignored);
        throw FileError(Describe("Не удалось заменить файл", path, ec.message()));
    }
    FlushFolder(path.has_parent_path() ? path.parent_path() : fs::path("."));
    return backupError;
}

} // namespace platform
