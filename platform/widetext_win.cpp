/*
 * Converts between 8-bit code-page text and the UTF-16 of the Windows calls in two passes: a first
 * call with no buffer measures the result, and a second fills a string of exactly that size. Both
 * directions first pass the size through Length.
 */
#include "platform/widetext_win.h"

#include <windows.h>

#include <limits>
#include <stdexcept>

namespace platform {

namespace {

// The calls count in int.
int Length(std::size_t size) {
    // Rejecting sizes above INT_MAX keeps the narrowing cast from producing a negative count.
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("Text too long to convert");
    return static_cast<int>(size);
}

} // namespace

std::wstring ToWide(std::string_view text, unsigned codePage) {
    if (text.empty()) return {};
    const int size = Length(text.size());
    // With an explicit size the input carries no closing NUL, so neither is there one in the
    // output; a result of zero means the conversion failed and gives an empty string.
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string FromWide(std::wstring_view text, unsigned codePage) {
    if (text.empty()) return {};
    const int size = Length(text.size());
    const int length = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(codePage, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

} // namespace platform
