// The shell folders as the system gives them, created when missing.
#include "platform/files.h"
#include "platform/specialfolders.h"
#include "tests/platform/usersandbox.h"

#include <gtest/gtest.h>

#include <utility>

namespace fs = std::filesystem;
using platform::GetSpecialFolder;
using platform::SpecialFolder;

namespace {

// Each pair names a folder kind and the sandbox's path for it. The path must be absent first, so
// the later checks show that GetSpecialFolder created the folder rather than found it.
TEST(SpecialFolders, AreTheUsersFoldersCreatedWhenMissing) {
    testenv::UserSandbox sandbox;
    for (const auto& [folder, want] : {std::pair{SpecialFolder::Personal, sandbox.Documents()},
                                       std::pair{SpecialFolder::AppData, sandbox.AppData()}}) {
        EXPECT_FALSE(fs::exists(want));
        EXPECT_EQ(GetSpecialFolder(folder), want);
        EXPECT_TRUE(fs::is_directory(want));
    }
}

TEST(SpecialFolders, FolderThatCannotBeCreatedGivesEmptyPath) {
    testenv::UserSandbox sandbox;
    platform::WriteFileSafely(sandbox.Temp() / "file", "not a folder", platform::Backup::None);
    // Home is a regular file, so no folder can be made below it, and both kinds must come back as
    // an empty path.
    sandbox.SetHome(sandbox.Temp() / "file");
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::Personal), fs::path());
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::AppData), fs::path());
}

} // namespace
