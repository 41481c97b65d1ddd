// Paths held as 8-bit text in the system's ANSI code page (the catalog locations): the code page of
// the narrow Windows calls there, the native narrow encoding (UTF-8) on Linux.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The UTF-16 text of the registry to ANSI text and back. On Windows a character the code page lacks
// becomes '?'; on Linux a lone surrogate becomes U+FFFD and text that is not UTF-8 raises
// std::invalid_argument.
std::string Utf16ToAnsi(std::u16string_view text);
std::u16string AnsiToUtf16(std::string_view text);

// The file system's path of an ANSI text, and the ANSI text of a path.
std::filesystem::path AnsiToPath(std::string_view text);
std::string PathToAnsi(const std::filesystem::path& path);

// The UTF-8 text of a path: every message names its file by it, on every system.
inline std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace platform
