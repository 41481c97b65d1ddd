// The native narrow encoding is the path's own bytes; std::filesystem converts them from and to
// UTF-16 as UTF-8, raising on malformed text.
#include "platform/ansipath.h"

namespace platform {

namespace fs = std::filesystem;

std::string Utf16ToAnsi(std::u16string_view text) {
    return fs::path(text).native();
}

std::u16string AnsiToUtf16(std::string_view text) {
    return fs::path(text).u16string();
}

fs::path AnsiToPath(std::string_view text) {
    return fs::path(text);
}

std::string PathToAnsi(const fs::path& path) {
    return path.native();
}

} // namespace platform
