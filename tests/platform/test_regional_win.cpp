// On Windows the regional settings are the user's own, whatever the environment says. The Windows
// check runs with Russian settings in its Wine prefix (scripts/test-windows).
#include "platform/numformat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace platform;

namespace {

TEST(RegionalSettingsTest, StartFromTheUsersSettings) {
    // A process whose settings are not read yet, with an environment that names another locale.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"})
                _putenv_s(name, "en_US.UTF-8");
            const char decimal = DecimalSeparator();
            const std::string pattern = ShortDateFormat();
            const char separator = DateSeparator();
            std::fprintf(stderr, "got %c %s %c\n", decimal, pattern.c_str(), separator);
            std::exit(decimal == ',' && pattern == "dd/MM/yyyy" && separator == '.' ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
