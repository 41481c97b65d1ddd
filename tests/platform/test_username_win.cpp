// The user name on Windows: the logon name, which the system also puts into USERNAME.
#include "platform/username.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(UserName, IsTheLogonNameOfTheEnvironment) {
    const char* expected = std::getenv("USERNAME");
    ASSERT_NE(expected, nullptr) << "the system sets USERNAME for every process";
    std::string name = "unchanged";
    ASSERT_TRUE(platform::GetCurrentUserName(name));
    EXPECT_EQ(name, expected);
}

} // namespace
