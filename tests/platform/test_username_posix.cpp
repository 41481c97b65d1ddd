// The user name on Linux: the password database's name of the effective user.
#include "platform/username.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

TEST(UserName, IsTheEffectiveUsersNameFromThePasswordDatabase) {
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr) << "this machine's user has no password entry";
    std::string name = "unchanged";
    ASSERT_TRUE(platform::GetCurrentUserName(name));
    EXPECT_EQ(name, entry->pw_name);
}

} // namespace
