// On Linux the user's hive can be made unwritable and a path can be text that UTF-16 cannot hold.
#include "catalog/paths.h"
#include "tests/support/scripteddialogs.h"
#include "platform/files.h"
#include "tests/platform/usersandbox.h"

#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>

using catalog::TPaths;

namespace {

TEST(PathsSave, FailureNeitherRaisesNorLeavesTheObjectBehind) {
    testenv::UserSandbox sandbox;
    testenv::ScopedEnv env;
    auto previous = platform::SetDialogs(std::make_unique<platform::ScriptedDialogs>());
    auto& dialogs = static_cast<platform::ScriptedDialogs&>(platform::CurrentDialogs());

    // The user's hive cannot be created: nothing is written and nothing is said.
    platform::WriteFileSafely(sandbox.Temp() / "file", "", platform::Backup::None);
    env.Set("CATALIB_HKCU_DIR", (sandbox.Temp() / "file" / "hkcu").c_str());
    TPaths::GetInstance()->SetPribLib("/a.libx");
    EXPECT_NO_THROW(TPaths::FreeInstance());
    EXPECT_TRUE(dialogs.messages.empty());

    // A path the registry cannot hold fails while writing: the failure is shown.
    env.Set("CATALIB_HKCU_DIR", (sandbox.Temp() / "hkcu").c_str());
    TPaths::GetInstance()->SetPribLib("/bad\xFF.libx");
    EXPECT_NO_THROW(TPaths::FreeInstance());
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(TPaths::GetInstance(), nullptr);
    platform::SetDialogs(std::move(previous));
    TPaths::FreeInstance();
}

// Only a release writes the path back: the process-wide object still alive at exit writes nothing.
TEST(PathsSave, AnObjectAliveAtTheProcessEndWritesNothing) {
    testenv::UserSandbox sandbox;
    EXPECT_EXIT(
        {
            TPaths::GetInstance()->SetPribLib("/at-exit.libx");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(platform::OpenKeyReadOnly(platform::RegistryHive::CurrentUser, u"\\SoftWare\\Ravindo\\Velta"));
}

} // namespace
