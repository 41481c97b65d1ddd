// The active code page (CP_ACP). std::filesystem's own narrow conversion follows the C library's
// locale instead, so paths never go through it.
#include "platform/ansipath.h"

#include <windows.h>

#include <limits>
#include <stdexcept>

namespace platform {

namespace fs = std::filesystem;

namespace {

// The calls count in int.
int Length(std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("Text too long to convert");
    return static_cast<int>(size);
}

std::wstring AnsiToWide(std::string_view text) {
    if (text.empty()) return {};
    const int size = Length(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    return wide;
}

// Characters the code page lacks become '?'.
std::string WideToAnsi(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = Length(text.size());
    const int length = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_ACP, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

} // namespace

std::string Utf16ToAnsi(std::u16string_view text) {
    return WideToAnsi(std::wstring(text.begin(), text.end()));
}

std::u16string AnsiToUtf16(std::string_view text) {
    const std::wstring wide = AnsiToWide(text);
    return std::u16string(wide.begin(), wide.end());
}

fs::path AnsiToPath(std::string_view text) {
    return fs::path(AnsiToWide(text));
}

std::string PathToAnsi(const fs::path& path) {
    return WideToAnsi(path.native());
}

} // namespace platform
