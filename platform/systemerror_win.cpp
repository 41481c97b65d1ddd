/*
 * Takes the thread's last Windows error and words system-category errors from the system's message
 * table, giving every full-disk code one fixed text.
 */
#include "platform/systemerror.h"

#include "platform/text.h"

#include <windows.h>

namespace platform {

std::error_code LastSystemError() {
    // Zero means no error was recorded, so an input/output error is returned instead.
    if (const DWORD error = GetLastError()) return {static_cast<int>(error), std::system_category()};
    return std::make_error_code(std::errc::io_error);
}

std::string SystemErrorText(const std::error_code& error) {
    const bool system = error.category() == std::system_category();
    // The generic condition and both Windows disk-full codes share one text.
    if (error == std::errc::no_space_on_device ||
        (system && (error.value() == ERROR_DISK_FULL || error.value() == ERROR_HANDLE_DISK_FULL)))
        return "диск заполнен";
    if (!system) return error.message();
    // In the user's language, in UTF-8: the narrow text would be in the ANSI code page.
    wchar_t* text = nullptr;
    // Language 0 lets the system pick the user's language; the system allocates the buffer, which
    // LocalFree releases below.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
        static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0) return error.message();
    std::u16string message(reinterpret_cast<const char16_t*>(text), length);
    LocalFree(text);
    // Trailing line breaks, periods and spaces are removed from the system's text.
    while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n' ||
                                message.back() == u'.' || message.back() == u' '))
        message.pop_back();
    return Utf16ToUtf8(message);
}

} // namespace platform
