#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace platform;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("files_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(FilesTest, SafeWriteKeepsPreviousFileAsBak) {
    const fs::path file = dir / "Pribor.libx";
    WriteFileSafely(file, "first", Backup::KeepBak);
    EXPECT_FALSE(fs::exists(dir / "Pribor.libx.bak"));
    WriteFileSafely(file, "second", Backup::KeepBak);
    WriteFileSafely(file, "third", Backup::KeepBak);
    EXPECT_EQ(ReadWholeFile(file), "third");
    EXPECT_EQ(ReadWholeFile(dir / "Pribor.libx.bak"), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "no temporary left";
}

TEST_F(FilesTest, SafeWriteWithoutBackupReplaces) {
    const fs::path file = dir / "Trub.lib";
    WriteFileSafely(file, "old", Backup::None);
    WriteFileSafely(file, std::string("new\0bytes", 9), Backup::None);
    EXPECT_EQ(ReadWholeFile(file), std::string("new\0bytes", 9));
    EXPECT_FALSE(fs::exists(dir / "Trub.lib.bak"));
}

TEST_F(FilesTest, FailedWriteLeavesCurrentFileAndNamesTarget) {
    const fs::path file = dir / "Pribor.libx";
    WriteFileSafely(file, "kept", Backup::KeepBak);
    // A folder under the ".bak" name cannot be removed as a file: the replacement must fail.
    fs::create_directories(dir / "Pribor.libx.bak" / "sub");
    try {
        WriteFileSafely(file, "lost", Backup::KeepBak);
        FAIL() << "expected FileError";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("Pribor.libx"), std::string::npos);
    }
    EXPECT_EQ(ReadWholeFile(file), "kept");
    EXPECT_THROW(WriteFileSafely(dir / "missing" / "x.lib", "x", Backup::None), FileError);
}

TEST_F(FilesTest, ReadsAreBoundedByTheFile) {
    const fs::path file = dir / "head";
    WriteFileSafely(file, "0123456789", Backup::None);
    EXPECT_EQ(ReadFileHead(file, 4), "0123");
    EXPECT_EQ(ReadFileHead(file, 51), "0123456789");
    EXPECT_THROW(ReadWholeFile(dir / "absent"), FileError);
    EXPECT_THROW(ReadWholeFile(dir), FileError) << "a folder is no file";
    EXPECT_THROW(ReadFileHead(dir, 51), FileError);
    const std::string big(3 << 20, 'x'); // more than one piece
    WriteFileSafely(file, big, Backup::None);
    EXPECT_EQ(ReadWholeFile(file), big);
}

} // namespace
