#include "platform/files.h"

#include "platform/ansipath.h"
#include "platform/filemove.h"

#include <cerrno>
#include <fstream>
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
