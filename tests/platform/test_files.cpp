#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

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

// A backup that cannot be made does not stop the save: the file is replaced all the same, in one
// step, and the reason is handed back.
TEST_F(FilesTest, SaveGoesOnWhenTheBackupCannotBeMade) {
    const fs::path file = dir / "Pribor.libx";
    WriteFileSafely(file, "previous", Backup::KeepBak);
    // A folder under the ".bak" name can be neither removed as a file nor replaced by one.
    fs::create_directories(dir / "Pribor.libx.bak" / "sub");
    const std::error_code backup = WriteFileSafely(file, "new", Backup::KeepBak);
    EXPECT_TRUE(backup);
    EXPECT_EQ(ReadWholeFile(file), "new");
    EXPECT_TRUE(fs::is_directory(dir / "Pribor.libx.bak" / "sub"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "no temporary left";
    EXPECT_FALSE(WriteFileSafely(file, "newer", Backup::None)) << "no backup asked, none missed";
}

// Failures name the file in Russian, with the system's reason in parentheses, and leave the
// previous file and no temporary file behind.
TEST_F(FilesTest, FailuresNameTheFileAndTheReason) {
    fs::create_directories(dir / "folder" / "sub");
    WriteFileSafely(dir / "kept", "kept", Backup::None);
    const auto message = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const FileError& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    const struct {
        const char* what;
        std::function<void()> action;
        std::string expected; // the message up to the reason
    } cases[] = {
        {"read a missing file", [&] { ReadWholeFile(dir / "absent"); },
         "Не удалось открыть файл: " + (dir / "absent").string() + " ("},
        {"read a folder", [&] { ReadWholeFile(dir / "folder"); },
         "Не удалось открыть файл: " + (dir / "folder").string() + " (это папка)"},
        {"write into a missing folder",
         [&] { WriteFileSafely(dir / "missing" / "x.lib", "x", Backup::None); },
         "Не удалось записать файл: " + (dir / "missing" / "x.lib").string() + " ("},
        {"replace a folder", [&] { WriteFileSafely(dir / "folder", "x", Backup::None); },
         "Не удалось заменить файл: " + (dir / "folder").string() + " ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = message(c.action);
        EXPECT_EQ(text.substr(0, c.expected.size()), c.expected) << text;
        EXPECT_EQ(text.back(), ')') << text;
    }
    EXPECT_EQ(ReadWholeFile(dir / "kept"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "no temporary left";
}

TEST_F(FilesTest, FlushesAFileWrittenElsewhere) {
    WriteFileSafely(dir / "written", "bytes", Backup::None);
    EXPECT_FALSE(FlushFileToDisk(dir / "written"));
    EXPECT_EQ(ReadWholeFile(dir / "written"), "bytes");
    EXPECT_TRUE(FlushFileToDisk(dir / "absent")) << "a missing file is an error";
}

TEST_F(FilesTest, ReadsTheWholeFile) {
    const fs::path file = dir / "big";
    const std::string big(3 << 20, 'x'); // more than one piece
    WriteFileSafely(file, big, Backup::None);
    EXPECT_EQ(ReadWholeFile(file), big);
    WriteFileSafely(file, "", Backup::None);
    EXPECT_EQ(ReadWholeFile(file), "");
}

} // namespace

// Windows finds a file whatever the case of its name; the exact spelling wins where both exist.
TEST_F(FilesTest, FindsTheSpellingTheFolderHolds) {
    WriteFileSafely(dir / "Trub.lib", "t", Backup::None);
    WriteFileSafely(dir / u8"Прибор.libx", "p", Backup::None);
    EXPECT_EQ(ExistingSpelling(dir / "TRUB.LIB"), dir / "Trub.lib");
    EXPECT_EQ(ExistingSpelling(dir / u8"прибор.LIBX"), dir / u8"Прибор.libx");
    EXPECT_EQ(ExistingSpelling(dir / "Trub.lib_old"), dir / "Trub.lib_old") << "no such file: as given";
    if (fs::exists(dir / "trub.lib")) return; // a file system that folds case holds one spelling only
    WriteFileSafely(dir / "trub.lib", "t2", Backup::None);
    EXPECT_EQ(ExistingSpelling(dir / "trub.lib"), dir / "trub.lib");
    EXPECT_EQ(ExistingSpelling(dir / "TRUB.lib"), dir / "Trub.lib") << "the first in byte order";
}

std::error_code NoLink(const fs::path&, const fs::path&) {
    return std::make_error_code(std::errc::operation_not_permitted);
}

// The second name is a link where one can be made, else a copy; either way the file stays where it
// was, and a taken name is never overwritten.
TEST_F(FilesTest, KeepsASecondNameByLinkOrByCopy) {
    const fs::path file = dir / "Pribor.libx";
    WriteFileSafely(file, "catalog", Backup::None);
    for (const bool link : {true, false}) {
        const fs::path second = dir / (link ? "linked" : "copied");
        EXPECT_FALSE(link ? KeepSecondName(file, second) : KeepSecondName(file, second, NoLink));
        EXPECT_EQ(ReadWholeFile(file), "catalog");
        EXPECT_EQ(ReadWholeFile(second), "catalog");
        EXPECT_EQ(fs::equivalent(file, second), link);
    }
    WriteFileSafely(dir / "taken", "other", Backup::None);
    EXPECT_TRUE(KeepSecondName(file, dir / "taken", NoLink));
    EXPECT_EQ(ReadWholeFile(dir / "taken"), "other");
}
