// The native narrow encoding is UTF-8: a path is its own bytes.
#include "platform/ansipath.h"

#include "platform/text.h"

#include <stdexcept>

namespace platform {

namespace fs = std::filesystem;

std::string Utf16ToAnsi(std::u16string_view text) {
    return Utf16ToUtf8(text);
}

std::u16string AnsiToUtf16(std::string_view text) {
    if (std::optional<std::u16string> wide = Utf8ToUtf16(text)) return std::move(*wide);
    // Named with its malformed bytes shown as U+FFFD, so that the message itself is UTF-8.
    std::string shown;
    for (std::string_view rest = text; !rest.empty();) {
        const DecodedChar decoded = DecodeUtf8(rest);
        AppendUtf8(shown, decoded.valid ? decoded.codePoint : 0xFFFD);
        rest.remove_prefix(decoded.length);
    }
    throw std::invalid_argument("Имя файла не в кодировке UTF-8: " + shown);
}

fs::path AnsiToPath(std::string_view text) {
    return fs::path(text);
}

std::string PathToAnsi(const fs::path& path) {
    return path.native();
}

} // namespace platform
