// Paths held as 8-bit text in the system's ANSI code page (the catalog locations): the code page of
// the narrow Windows calls there, the native narrow encoding (UTF-8) on Linux.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The UTF-16 text of the registry to ANSI text and back. On Windows a character the code page lacks
// becomes '?'; on Linux text that is not valid in UTF-8 or UTF-16 raises.
std::string Utf16ToAnsi(std::u16string_view text);
std::u16string AnsiToUtf16(std::string_view text);

// The file system's path of an ANSI text, and the ANSI text of a path.
std::filesystem::path AnsiToPath(std::string_view text);
std::string PathToAnsi(const std::filesystem::path& path);

} // namespace platform
