#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string Describe(const fs::path& path, const std::string& what) {
    return what + ": " + path.string();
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
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError(Describe(path, "Cannot open file"));
    std::string bytes;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        in.seekg(0, std::ios::beg);
        in.read(bytes.data(), size);
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) throw FileError(Describe(path, "Cannot read file"));
    return bytes;
}

std::string ReadFileHead(const fs::path& path, std::size_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError(Describe(path, "Cannot open file"));
    std::string bytes(maxBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(maxBytes));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) throw FileError(Describe(path, "Cannot read file"));
    return bytes;
}

void WriteFileSafely(const fs::path& path, std::string_view bytes, Backup backup) {
    const fs::path tmp = TemporaryBeside(path);
    {
        std::FILE* file = std::fopen(tmp.c_str(), "wb");
        if (!file) throw FileError(Describe(path, "Cannot write file"));
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        const bool flushed = std::fflush(file) == 0;
        const bool closed = std::fclose(file) == 0;
        if (!written || !flushed || !closed) {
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
        if (!ec) fs::rename(path, bak, ec);
    }
    if (!ec) {
        fs::rename(tmp, path, ec);
        std::error_code ignored;
        if (ec && keepBak) fs::rename(bak, path, ignored); // put the current file back
    }
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw FileError(Describe(path, "Cannot replace file (" + ec.message() + ")"));
    }
}

} // namespace platform
