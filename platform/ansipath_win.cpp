// The active code page (CP_ACP). std::filesystem's own narrow conversion follows the C library's
// locale instead, so paths never go through it.
#include "platform/ansipath.h"

#include "platform/widetext_win.h"

#include <windows.h>

namespace platform {

namespace fs = std::filesystem;

std::string Utf16ToAnsi(std::u16string_view text) {
    return FromWide(std::wstring(text.begin(), text.end()), CP_ACP);
}

std::u16string AnsiToUtf16(std::string_view text) {
    const std::wstring wide = ToWide(text, CP_ACP);
    return std::u16string(wide.begin(), wide.end());
}

fs::path AnsiToPath(std::string_view text) {
    return fs::path(ToWide(text, CP_ACP));
}

std::string PathToAnsi(const fs::path& path) {
    return FromWide(path.native(), CP_ACP);
}

} // namespace platform
