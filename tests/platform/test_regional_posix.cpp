// On Linux the regional settings come from the locale the environment names.
#include "platform/numformat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace platform;

namespace {

// Each case runs in a fresh child process. The four variables are set or unset there, and the
// three settings must come out as listed. The cases show how the settings are chosen. LC_ALL
// outranks the others. LC_NUMERIC and LC_TIME each decide their own setting. Empty values count as
// unset. A locale that is unknown, or absent everywhere, gives '.', yyyy/MM/dd and '-'.
TEST(RegionalSettingsTest, StartFromTheLocaleEnvironment) {
    struct Case {
        const char* lcAll;
        const char* lcNumeric;
        const char* lcTime;
        const char* lang;
        char decimalSeparator;
        const char* shortDateFormat;
        char dateSeparator;
    };
    // The second case, traced: LC_ALL is unset, so the decimal separator ',' comes from LC_NUMERIC
    // de_DE. The date settings, M/d/yyyy and '/', come from LC_TIME en_US, and LANG=C is never
    // consulted.
    const Case cases[] = {
        {"ru_RU.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "en_US.UTF-8", ',', "dd/MM/yyyy", '.'},
        {nullptr, "de_DE.UTF-8", "en_US.UTF-8", "C", ',', "M/d/yyyy", '/'},
        {"", "", "", "uk_UA", ',', "dd/MM/yyyy", '.'},
        {nullptr, nullptr, nullptr, "fr_FR@euro", ',', "dd/MM/yyyy", '/'},
        {nullptr, nullptr, nullptr, "en_GB.UTF-8", '.', "dd/MM/yyyy", '/'},
        {nullptr, nullptr, nullptr, "C.UTF-8", '.', "yyyy/MM/dd", '-'},
        {nullptr, nullptr, nullptr, "xx_YY.UTF-8", '.', "yyyy/MM/dd", '-'},
        {nullptr, nullptr, nullptr, nullptr, '.', "yyyy/MM/dd", '-'},
    };
    // Each case needs a process whose settings are not read yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : cases) {
        // An unset variable is printed as "-", so a failing case can be told apart from one where
        // the variable is the empty string.
        SCOPED_TRACE(testing::Message()
                     << (c.lcAll ? c.lcAll : "-") << " " << (c.lcNumeric ? c.lcNumeric : "-") << " "
                     << (c.lcTime ? c.lcTime : "-") << " " << (c.lang ? c.lang : "-"));
        // The child exits 0 only when all three values match. The line it prints to stderr shows
        // what was actually read, and the "" matcher accepts any stderr output.
        EXPECT_EXIT(
            {
                const auto set = [](const char* name, const char* value) {
                    // A null value unsets the variable, so anything inherited from the parent's
                    // environment cannot leak into a case meant to have that variable absent. The
                    // 1 passed to setenv overwrites an existing value.
                    value ? setenv(name, value, 1) : unsetenv(name);
                };
                set("LC_ALL", c.lcAll);
                set("LC_NUMERIC", c.lcNumeric);
                set("LC_TIME", c.lcTime);
                set("LANG", c.lang);
                const char decimal = DecimalSeparator();
                const std::string pattern = ShortDateFormat();
                const char separator = DateSeparator();
                std::fprintf(stderr, "got %c %s %c\n", decimal, pattern.c_str(), separator);
                std::exit(decimal == c.decimalSeparator && pattern == c.shortDateFormat &&
                                  separator == c.dateSeparator
                              ? 0
                              : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

} // namespace
