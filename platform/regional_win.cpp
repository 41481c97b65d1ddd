// The user's regional settings as Control Panel keeps them. The short date pattern takes the form
// of our patterns: the date separator becomes '/', quoted text loses its quotes.
#include "platform/regional.h"

#include "platform/cp1251.h"

#include <windows.h>

#include <iterator>
#include <string_view>
#include <utility>

namespace platform {

namespace {

// The setting's text; empty when the call fails.
std::u16string Setting(LCTYPE type) {
    wchar_t buffer[LOCALE_NAME_MAX_LENGTH * 2] = {};
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, std::size(buffer));
    if (length <= 1) return {};
    return std::u16string(buffer, buffer + length - 1);
}

// A one-character setting as a 1251 byte; the fallback when it is missing or not in 1251.
char SettingChar(LCTYPE type, char fallback) {
    const std::u16string text = Setting(type);
    if (text.empty()) return fallback;
    const char c = UnicodeToCp1251(text.front());
    return c == '?' && text.front() != u'?' ? fallback : c;
}

std::string DatePattern(std::u16string_view pattern, char16_t separator) {
    std::string result;
    bool quoted = false;
    for (const char16_t c : pattern) {
        if (c == u'\'')
            quoted = !quoted;
        else
            result += !quoted && c == separator ? '/' : UnicodeToCp1251(c);
    }
    return result;
}

} // namespace

RegionalSettings UserRegionalSettings() {
    // Should a call fail: ISO dates and the decimal point, as for an unknown locale on Linux.
    const std::u16string separator = Setting(LOCALE_SDATE);
    std::string pattern =
        DatePattern(Setting(LOCALE_SSHORTDATE), separator.empty() ? u'/' : separator.front());
    if (pattern.empty()) pattern = "yyyy/MM/dd";
    return {SettingChar(LOCALE_SDECIMAL, '.'), std::move(pattern), SettingChar(LOCALE_SDATE, '-')};
}

} // namespace platform
