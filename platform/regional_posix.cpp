// The environment names the locale; its conventions come from a table of our own, since
// setlocale must not be called (it would change number texts for the whole process).
#include "platform/regional.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

// Regional conventions of a language, or of a language in one territory where that differs.
struct Regional {
    std::string_view locale;
    char decimalSeparator;
    std::string_view shortDatePattern;
    char dateSeparator;
};

// The C locale and unknown ones: ISO dates, decimal point.
constexpr Regional kNeutral{"C", '.', "yyyy/MM/dd", '-'};

constexpr Regional kRegionals[] = {
    {"ru", ',', "dd/MM/yyyy", '.'},  {"uk", ',', "dd/MM/yyyy", '.'}, {"be", ',', "dd/MM/yyyy", '.'},
    {"kk", ',', "dd/MM/yyyy", '.'},  {"de", ',', "dd/MM/yyyy", '.'}, {"pl", ',', "dd/MM/yyyy", '.'},
    {"cs", ',', "dd/MM/yyyy", '.'},  {"sk", ',', "dd/MM/yyyy", '.'}, {"fi", ',', "dd/MM/yyyy", '.'},
    {"da", ',', "dd/MM/yyyy", '.'},  {"nb", ',', "dd/MM/yyyy", '.'}, {"tr", ',', "dd/MM/yyyy", '.'},
    {"ro", ',', "dd/MM/yyyy", '.'},  {"bg", ',', "dd/MM/yyyy", '.'}, {"et", ',', "dd/MM/yyyy", '.'},
    {"lv", ',', "dd/MM/yyyy", '.'},  {"fr", ',', "dd/MM/yyyy", '/'}, {"it", ',', "dd/MM/yyyy", '/'},
    {"es", ',', "dd/MM/yyyy", '/'},  {"pt", ',', "dd/MM/yyyy", '/'}, {"el", ',', "dd/MM/yyyy", '/'},
    {"nl", ',', "dd/MM/yyyy", '-'},  {"sv", ',', "yyyy/MM/dd", '-'}, {"lt", ',', "yyyy/MM/dd", '-'},
    {"en_US", '.', "M/d/yyyy", '/'}, {"en", '.', "dd/MM/yyyy", '/'},
};

// The locale the environment names for a category, by the precedence setlocale uses.
std::string_view LocaleName(const char* category) {
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return kNeutral.locale;
}

const Regional& RegionalOf(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@")); // "ru_RU.UTF-8@euro" -> "ru_RU"
    const std::string_view language = locale.substr(0, locale.find('_'));
    for (std::string_view wanted : {locale, language}) {
        const auto it = std::find_if(std::begin(kRegionals), std::end(kRegionals),
                                     [&](const Regional& r) { return r.locale == wanted; });
        if (it != std::end(kRegionals)) return *it;
    }
    return kNeutral;
}

} // namespace

RegionalSettings UserRegionalSettings() {
    const Regional& numbers = RegionalOf(LocaleName("LC_NUMERIC"));
    const Regional& dates = RegionalOf(LocaleName("LC_TIME"));
    return {numbers.decimalSeparator, std::string(dates.shortDatePattern), dates.dateSeparator};
}

} // namespace platform
