#include "platform/files.h"

#include "platform/filemove.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string Describe(const fs::path& path, const std::string& what) {
    const std::u8string name = path.u8string(); // messages are UTF-8 on every system
    return what + ": " + std::string(name.begin(), name.end());
}

// A name beside the target that no other writer picks at the same moment.
fs::path TemporaryBeside(const fs::path& path) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    fs::path tmp = path;
    tmp += ".tmp" + std::to_string(random() % 1000000000ULL);
    return tmp;
}

} // namespace

namespace {

// Opens a file for reading; a folder opens on some systems but cannot be read, so it is refused.
std::ifstream OpenForReading(const fs::path& path) {
    std::error_code ec;
    std::ifstream in;
    if (!fs::is_directory(path, ec)) in.open(path, std::ios::binary);
    if (!in.is_open()) throw FileError(Describe(path, "Cannot open file"));
    return in;
}

// Reads up to maxBytes, in pieces, so that only what the file really holds is ever allocated.
std::string ReadUpTo(const fs::path& path, std::size_t maxBytes) {
    std::ifstream in = OpenForReading(path);
    std::string bytes;
    constexpr std::size_t kPiece = 1 << 20;
    while (bytes.size() < maxBytes && in) {
        const std::size_t old = bytes.size();
        bytes.resize(old + std::min(kPiece, maxBytes - old));
        in.read(bytes.data() + old, static_cast<std::streamsize>(bytes.size() - old));
        bytes.resize(old + static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) throw FileError(Describe(path, "Cannot read file"));
    return bytes;
}

} // namespace

std::string ReadWholeFile(const fs::path& path) {
    return ReadUpTo(path, std::string().max_size());
}

std::string ReadFileHead(const fs::path& path, std::size_t maxBytes) {
    return ReadUpTo(path, maxBytes);
}

void WriteFileSafely(const fs::path& path, std::string_view bytes, Backup backup) {
    const fs::path tmp = TemporaryBeside(path);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.flush();
        }
        const bool written = static_cast<bool>(out);
        out.close();
        if (!written || out.fail()) {
            std::error_code ignored;
            fs::remove(tmp, ignored);
            throw FileError(Describe(path, "Cannot write file"));
        }
    }
    std::error_code ec;
    fs::path bak = path;
    bak += ".bak";
    const bool keepBak = backup == Backup::KeepBak && fs::exists(path, ec);
    if (keepBak) {
        fs::remove(bak, ec);
        if (!ec) ec = MoveFileTo(path, bak, IfTargetExists::Fail);
    }
    if (!ec) {
        ec = MoveFileTo(tmp, path, IfTargetExists::Replace);
        if (ec && keepBak) MoveFileTo(bak, path, IfTargetExists::Fail); // put the current file back
    }
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw FileError(Describe(path, "Cannot replace file (" + ec.message() + ")"));
    }
}

} // namespace platform
