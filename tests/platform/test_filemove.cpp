/*
 * Checks MoveFileTo, whose result tests false on success and true on failure. A move to a free
 * name succeeds in either mode, an existing target is kept under Fail and overwritten under
 * Replace, and a missing source fails without creating the target. Each test writes its files into
 * a fresh temporary folder.
 */
#include "platform/filemove.h"
#include "platform/files.h"
#include "tests/platform/testenv.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

class FileMoveTest : public ::testing::Test {
protected:
    // Writes the content under the name in the test's folder, with no backup, and returns that
    // path.
    fs::path Make(const char* name, const char* content) const {
        const fs::path path = temp.Path() / name;
        WriteFileSafely(path, content, Backup::None);
        return path;
    }

    testenv::TempFolder temp;
};

TEST_F(FileMoveTest, MovesToAFreeNameInEitherMode) {
    for (const IfTargetExists mode : {IfTargetExists::Fail, IfTargetExists::Replace}) {
        const fs::path from = Make("from", "moved");
        const fs::path to = temp.Path() / "to";
        EXPECT_FALSE(MoveFileTo(from, to, mode));
        EXPECT_FALSE(fs::exists(from));
        EXPECT_EQ(ReadWholeFile(to), "moved");
        // The target is removed so that the next mode again moves to a free name.
        fs::remove(to);
    }
}

TEST_F(FileMoveTest, AnExistingTargetIsKeptOrReplacedAsAsked) {
    const fs::path from = Make("from", "new");
    const fs::path to = Make("to", "old");
    // Fail refuses and leaves both files as they were, so the same source can then be moved under
    // Replace.
    EXPECT_TRUE(MoveFileTo(from, to, IfTargetExists::Fail));
    EXPECT_EQ(ReadWholeFile(from), "new");
    EXPECT_EQ(ReadWholeFile(to), "old");

    EXPECT_FALSE(MoveFileTo(from, to, IfTargetExists::Replace));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(ReadWholeFile(to), "new");
}

TEST_F(FileMoveTest, AMissingFileIsAnError) {
    for (const IfTargetExists mode : {IfTargetExists::Fail, IfTargetExists::Replace}) {
        EXPECT_TRUE(MoveFileTo(temp.Path() / "absent", temp.Path() / "to", mode));
        EXPECT_FALSE(fs::exists(temp.Path() / "to"));
    }
}

} // namespace
