#include "platform/files.h"

#include "platform/ansipath.h"
#include "platform/systemerror.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#ifndef _WIN32
#include <sys/ptrace.h> // before the kernel's header, which then adds only what it lacks

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/ptrace.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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
    void TearDown() override {
        // Windows removes no read-only file.
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (!entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
        fs::remove_all(dir);
    }
    // The names the folder holds, in order.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(PathToUtf8(entry.path().filename()));
        return names;
    }
    fs::path dir;
};

std::error_code NoLink(const fs::path&, const fs::path&) {
    return std::make_error_code(std::errc::operation_not_permitted);
}

// What a save says: the message it raises, else why it made no backup, else nothing.
std::string Outcome(const std::function<std::error_code()>& save) {
    try {
        const std::error_code skipped = save();
        return skipped ? skipped.message() : std::string();
    } catch (const FileError& e) {
        return e.what();
    }
}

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

// What killed saves left in the folder (hidden names marked as this program's temporary files) is
// removed by the next save, but for what a living writer still has in use; a user's own files go
// nowhere, whatever their names.
TEST_F(FilesTest, RemovesOnlyWhatKilledSavesLeft) {
    const fs::path file = dir / "Pribor.libx";
    WriteFileSafely(file, "previous", Backup::None);
    const std::set<std::string> left = {".catalib-0123456789abcdef.tmp", ".catalib-0123456789abcdef.bak",
                                        ".catalib-0123456789abcdef.old", ".catalib-fedcba9876543210.bak",
                                        ".Trub.lib.bak.catalib-fedcba9876543210.old"};
    const std::set<std::string> users = {"Pribor.libx.tmp7",
                                         "Pribor.libx.tmp42.bak",
                                         "Trub.lib.tmp8",
                                         ".catalib-0123.tmp",
                                         ".catalib-0123456789abcdefg.tmp",
                                         "catalib-0123456789abcdef.tmp",
                                         ".catalib-0123456789abcdef.tmp.x",
                                         "Trub.lib.bak.catalib-fedcba9876543210.old"};
    const std::set<std::string> living = {".catalib-00000000000000ff.tmp", ".catalib-00000000000000ff.bak",
                                          ".catalib-00000000000000ff.old",
                                          ".Pribor.libx.bak.catalib-00000000000000ff.old"};
    for (const auto& names : {left, users, living})
        for (const std::string& name : names)
            if (name != ".catalib-00000000000000ff.tmp") std::ofstream(dir / name) << "left";
    FileInUse writer; // a save still at work, its backup names still to be renamed
    ASSERT_FALSE(writer.Create(dir / ".catalib-00000000000000ff.tmp", false));

    WriteFileSafely(file, "new", Backup::KeepBak);
    std::set<std::string> expected = users;
    expected.insert(living.begin(), living.end());
    expected.insert({"Pribor.libx", "Pribor.libx.bak"});
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(ReadWholeFile(dir / "Pribor.libx.bak"), "previous");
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

// A file written beside the target takes its place as a save's does: under the spelling the folder
// holds, with the mode of the file replaced, in one rename. A refusal changes nothing and leaves the
// file written to its writer.
TEST_F(FilesTest, InstallsAFileWrittenBesideTheTarget) {
    const fs::path file = dir / "Pribor.libx", written = dir / ".download";
    WriteFileSafely(file, "previous", Backup::None);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::perms mode = fs::status(file).permissions();
    WriteFileSafely(written, "new", Backup::None);
    EXPECT_FALSE(InstallFile(written, dir / "PRIBOR.LIBX"));
    EXPECT_EQ(ReadWholeFile(file), "new");
    EXPECT_EQ(fs::status(file).permissions(), mode);
    EXPECT_EQ(Names(), std::set<std::string>{"Pribor.libx"});

    WriteFileSafely(written, "newer", Backup::None);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(InstallFile(written, file), Refusal::FileWriteProtected);
    fs::create_directory(dir / "folder");
    EXPECT_EQ(InstallFile(written, dir / "folder"), Refusal::Folder);
    EXPECT_EQ(ReadWholeFile(file), "new");
    EXPECT_EQ(ReadWholeFile(written), "newer");
    EXPECT_EQ(Names(), (std::set<std::string>{".download", "Pribor.libx", "folder"}));
}

// A full disk reads the same in every message, whichever way the system reports it; Windows' own
// texts arrive in UTF-8 like every other, without the line break and full stop it ends them with.
TEST(SystemErrorTest, OneTextForOneCause) {
    EXPECT_EQ(SystemErrorText(std::make_error_code(std::errc::no_space_on_device)), "диск заполнен");
#ifdef _WIN32
    constexpr int kDiskFull = 112, kFileNotFound = 2; // ERROR_DISK_FULL, ERROR_FILE_NOT_FOUND
    EXPECT_EQ(SystemErrorText({kDiskFull, std::system_category()}), "диск заполнен");
    const std::string text = SystemErrorText({kFileNotFound, std::system_category()});
    EXPECT_TRUE(IsValidUtf8(text)) << text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
#endif
}

} // namespace

// Windows finds a file whatever the case of its name; the exact spelling wins where both exist.
TEST_F(FilesTest, FindsTheSpellingTheFolderHolds) {
    WriteFileSafely(dir / "Trub.lib", "t", Backup::None);
    WriteFileSafely(dir / u8"Прибор.libx", "p", Backup::None); // UTF-8 names on every system
    EXPECT_EQ(FindFile(dir / "TRUB.LIB").name, dir / "Trub.lib");
    EXPECT_EQ(FindFile(dir / u8"прибор.LIBX").name, dir / u8"Прибор.libx");
    EXPECT_EQ(FindFile(dir / "Trub.lib_old").name, dir / "Trub.lib_old") << "no such file: as given";
    // A second spelling, which a safe write would not make; only a file system that tells case
    // apart holds both.
    std::ofstream(dir / "trub.lib") << "t2";
    if (Names().count("trub.lib") == 0) return;
    EXPECT_EQ(FindFile(dir / "trub.lib").name, dir / "trub.lib");
    EXPECT_EQ(FindFile(dir / "TRUB.lib").name, dir / "Trub.lib") << "the first in byte order";
    // Names that lead by symbolic links to one entry are one spelling; hard links are two, since a
    // rename onto one leaves the other the previous file.
    fs::remove(dir / "trub.lib");
    fs::create_symlink("Trub.lib", dir / "TRUB.LIB");
    std::error_code error;
    EXPECT_EQ(Spellings(dir / "trub.lib", error), std::vector<fs::path>{"TRUB.LIB"});
    fs::remove(dir / "TRUB.LIB");
    fs::create_hard_link(dir / "Trub.lib", dir / "TRUB.LIB");
    EXPECT_EQ(Spellings(dir / "trub.lib", error), (std::vector<fs::path>{"TRUB.LIB", "Trub.lib"}));
    EXPECT_FALSE(error);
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

// The ".bak" is a second name of the file replaced, or its copy where no link can be made; the
// ".bak" before it is replaced.
TEST_F(FilesTest, TheBakIsTheFileReplacedByLinkOrByCopy) {
    const fs::path file = dir / "Pribor.libx", bak = dir / "Pribor.libx.bak";
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "link" : "copy");
        WriteFileSafely(file, "previous", Backup::None);
        WriteFileSafely(bak, "older", Backup::None);
        fs::remove(dir / "witness");
        fs::create_hard_link(file, dir / "witness");
        EXPECT_FALSE(link ? WriteFileSafely(file, "new", Backup::KeepBak)
                          : WriteFileSafely(file, "new", Backup::KeepBak, NoLink));
        EXPECT_EQ(ReadWholeFile(file), "new");
        EXPECT_EQ(ReadWholeFile(bak), "previous");
        EXPECT_EQ(fs::equivalent(bak, dir / "witness"), link);
        EXPECT_EQ(Names(), (std::set<std::string>{"Pribor.libx", "Pribor.libx.bak", "witness"}));
    }
}

// A save stopped after giving the file its ".bak" name left the two one file: the next save keeps
// that file as the ".bak" and leaves nothing else behind.
TEST_F(FilesTest, ABakThatIsTheFileItselfStaysTheBak) {
    const fs::path file = dir / "Pribor.libx", bak = dir / "Pribor.libx.bak";
    WriteFileSafely(file, "previous", Backup::None);
    fs::create_hard_link(file, bak);
    EXPECT_FALSE(WriteFileSafely(file, "new", Backup::KeepBak));
    EXPECT_EQ(ReadWholeFile(file), "new");
    EXPECT_EQ(ReadWholeFile(bak), "previous");
    EXPECT_EQ(Names(), (std::set<std::string>{"Pribor.libx", "Pribor.libx.bak"}));
}

// A file that the user may not write stays as it is: the save fails naming it. A ".bak" the user
// may not write does not stop the save: it is replaced where the system allows (a rename in a
// writable folder), else left as it is and the reason returned. On Windows this is the read-only
// attribute, which no rename replaces.
TEST_F(FilesTest, RefusesAFileTheUserMayNotWrite) {
    const fs::path file = dir / "a.libx", bak = dir / "a.libx.bak";
#ifdef _WIN32
    const char* protectedBak = "bak";
#else
    const char* protectedBak = "file";
#endif
    const struct {
        const char* what;
        fs::path guarded;
        Backup backup;
        bool refused;
        const char* bakAfter;
    } cases[] = {
        {"the file", file, Backup::KeepBak, true, "bak"},
        {"the file, no backup asked", file, Backup::None, true, "bak"},
        {"its .bak", bak, Backup::KeepBak, false, protectedBak},
        {"a .bak no backup touches", bak, Backup::None, false, "bak"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::path& path : {file, bak}) {
            if (fs::exists(path)) fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
            WriteFileSafely(path, path == file ? "file" : "bak", Backup::None);
        }
        fs::permissions(c.guarded, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const std::string outcome = Outcome([&] { return WriteFileSafely(file, "new", c.backup); });
        if (c.refused)
            EXPECT_EQ(outcome, "Файл защищён от записи: " + PathToUtf8(c.guarded));
        else
            EXPECT_EQ(outcome.empty(), c.backup == Backup::None || std::string_view(c.bakAfter) != "bak");
        EXPECT_EQ(ReadWholeFile(file), c.refused ? "file" : "new");
        EXPECT_EQ(ReadWholeFile(bak), c.bakAfter);
        if (c.refused || std::string_view(c.bakAfter) == "bak") {
            EXPECT_EQ(fs::status(c.guarded).permissions() & fs::perms::owner_write, fs::perms::none);
        }
        EXPECT_EQ(Names(), (std::set<std::string>{"a.libx", "a.libx.bak"}));
    }
}

#ifndef _WIN32

// A link step that makes the link and then takes the save's temporary file away (a hidden name
// marked as this program's), so that the save fails after its backup step. Not on Windows, where a
// file in use goes only once closed and still serves the rename.
std::error_code LinkThenLoseTheTemporary(const fs::path& file, const fs::path& second) {
    const std::error_code ec = HardLink(file, second);
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        const std::string name = PathToUtf8(entry.path().filename());
        if (name.starts_with(".catalib-") && name.ends_with(".tmp")) fs::remove(entry.path());
    }
    return ec;
}

// A save that fails after its backup step puts back the ".bak" it found.
TEST_F(FilesTest, AFailedSaveLeavesTheBakItFound) {
    const fs::path file = dir / "Pribor.libx", bak = dir / "Pribor.libx.bak";
    WriteFileSafely(file, "previous", Backup::None);
    WriteFileSafely(bak, "older", Backup::None);
    std::string error;
    try {
        WriteFileSafely(file, "new", Backup::KeepBak, LinkThenLoseTheTemporary);
    } catch (const FileError& e) {
        error = e.what();
    }
    EXPECT_EQ(error.rfind("Не удалось заменить файл: " + PathToUtf8(file) + " (", 0), 0u) << error;
    EXPECT_EQ(ReadWholeFile(file), "previous");
    EXPECT_EQ(ReadWholeFile(bak), "older");
    EXPECT_EQ(Names(), (std::set<std::string>{"Pribor.libx", "Pribor.libx.bak"}));
}

// A name that is a symbolic link stays one: the file it leads to is written, its ".bak" beside it.
TEST_F(FilesTest, WritesTheFileASymbolicLinkLeadsTo) {
    fs::create_directories(dir / "shared");
    const fs::path shared = dir / "shared" / "Pribor.libx";
    const struct {
        const char* what;
        std::vector<std::pair<std::string, fs::path>> links; // name in dir, what it points to
    } cases[] = {
        {"relative", {{"Pribor.libx", "shared/Pribor.libx"}}},
        {"absolute", {{"Pribor.libx", shared}}},
        {"through a second link", {{"Pribor.libx", "second"}, {"second", "shared/PRIBOR.LIBX"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, target] : c.links) {
            fs::remove(dir / name);
            fs::create_symlink(target, dir / name);
        }
        WriteFileSafely(shared, "previous", Backup::None);
        WriteFileSafely(dir / "Pribor.libx", "new", Backup::KeepBak);
        for (const auto& [name, target] : c.links)
            EXPECT_EQ(fs::read_symlink(dir / name), target);
        EXPECT_EQ(ReadWholeFile(shared), "new");
        EXPECT_EQ(ReadWholeFile(dir / "shared" / "Pribor.libx.bak"), "previous");
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "Pribor.libx.bak")));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "shared"), fs::directory_iterator()), 2);
        for (const auto& [name, target] : c.links)
            fs::remove(dir / name);
    }
    // A link to nothing yet makes the file; a link to itself is an error naming it.
    fs::create_symlink("shared/new.libx", dir / "new.libx");
    WriteFileSafely(dir / "new.libx", "made", Backup::KeepBak);
    EXPECT_TRUE(fs::is_symlink(dir / "new.libx"));
    EXPECT_EQ(ReadWholeFile(dir / "shared" / "new.libx"), "made");
    fs::create_symlink("loop", dir / "loop");
    EXPECT_THROW(
        {
            try {
                WriteFileSafely(dir / "loop", "x", Backup::None);
            } catch (const FileError& error) {
                EXPECT_EQ(std::string(error.what())
                              .rfind("Не удалось записать файл: " + (dir / "loop").string(), 0),
                          0u);
                throw;
            }
        },
        FileError);
    EXPECT_TRUE(fs::is_symlink(dir / "loop"));
}

// A name that is not a regular file, or whose links end in one, is refused naming what it is, and
// nothing changes. A read refuses it too, without waiting on a pipe or reading a device.
TEST_F(FilesTest, RefusesWhatIsNotARegularFile) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    fs::create_directory(dir / "folder");
    fs::create_symlink("pipe", dir / "to pipe");
    fs::create_symlink("folder", dir / "to folder");
    fs::create_symlink("/dev/null", dir / "to null");
    const std::set<std::string> names = Names();
    const struct {
        const char* name;
        const char* end; // where its links end
        const char* reason;
    } cases[] = {
        {"to null", "/dev/null", "это не обычный файл"},
        {"pipe", "pipe", "это не обычный файл"},
        {"to pipe", "pipe", "это не обычный файл"},
        {"to folder", "folder", "это папка"},
    };
    for (const auto& c : cases) {
        for (const Backup backup : {Backup::None, Backup::KeepBak}) {
            SCOPED_TRACE(c.name);
            std::string error;
            try {
                WriteFileSafely(dir / c.name, "x", backup);
            } catch (const FileError& e) {
                error = e.what();
            }
            EXPECT_EQ(error, "Не удалось заменить файл: " + PathToUtf8(dir / c.end) + " (" + c.reason + ")");
            EXPECT_EQ(Names(), names);
        }
        std::string error;
        try {
            ReadWholeFile(dir / c.name);
        } catch (const FileError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, "Не удалось открыть файл: " + PathToUtf8(dir / c.name) + " (" + c.reason + ")");
    }
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}

// The file written has the mode of the file it replaces; a new one the mode the umask gives.
TEST_F(FilesTest, KeepsTheModeOfTheFileReplaced) {
    const fs::path file = dir / "Pribor.libx";
    for (const mode_t mode : {0600, 0640, 0604, 0664, 0755}) {
        SCOPED_TRACE(mode);
        WriteFileSafely(file, "previous", Backup::None);
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        WriteFileSafely(file, "new", Backup::KeepBak);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        fs::remove(dir / "Pribor.libx.bak");
    }
    for (const mode_t mask : {077, 027, 002}) {
        SCOPED_TRACE(mask);
        fs::remove(file);
        const mode_t previous = ::umask(mask);
        WriteFileSafely(file, "new", Backup::KeepBak);
        ::umask(previous);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
    }
}

// The file written keeps the owner and the group of the file it replaces, where the process may
// give them: the superuser any, another user its own and a group it is a member of.
TEST_F(FilesTest, KeepsTheOwnerAndGroupOfTheFileReplaced) {
    // A group that is not the user's own: any for the superuser, else one the user is a member of.
    gid_t other = ::getegid() == 0 ? 1 : 0;
    if (::geteuid() != 0) {
        std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
        groups.resize(static_cast<std::size_t>(
            std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
        const auto found =
            std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != ::getegid(); });
        if (found == groups.end()) GTEST_SKIP() << "the user is a member of no group but its own";
        other = *found;
    }
    const fs::path file = dir / "Pribor.libx";
    WriteFileSafely(file, "previous", Backup::None);
    const uid_t owner = ::geteuid() == 0 ? 65534 : ::geteuid();
    ASSERT_EQ(::chown(file.c_str(), owner, other), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    WriteFileSafely(file, "new", Backup::KeepBak);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, other);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The superuser may write a file anyone may write; another user only what the mode grants it.
TEST_F(FilesTest, WriteProtectionIsWhatTheModeDeniesTheUser) {
    const fs::path file = dir / "Pribor.libx";
    WriteFileSafely(file, "x", Backup::None);
    const struct {
        mode_t mode;
        bool ownerMayWrite; // for the owner, and so for the superuser where it is not the owner
    } cases[] = {{0644, true}, {0444, false}, {0464, false}, {0200, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        EXPECT_EQ(WriteProtected(file), ::geteuid() == 0 ? (c.mode & 0222) == 0 : !c.ownerMayWrite);
    }
    EXPECT_FALSE(WriteProtected(dir / "absent"));
    EXPECT_FALSE(WriteProtected(dir));
    if (::geteuid() != 0) return;
    // Another user: the bits for others decide (checked in a child that becomes that user).
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    for (const mode_t mode : {0644, 0646}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        const pid_t child = ::fork();
        if (child == 0)
            _exit(::setgid(65534) == 0 && ::setuid(65534) == 0 ? (WriteProtected(file) ? 1 : 0) : 2);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), mode == 0644 ? 1 : 0);
    }
}

// Files the system keeps from being replaced, immutable or append-only (flags only the superuser may
// set), are write-protected: a save of such a file is refused before anything changes; a save whose
// ".bak" is such a file goes on without a backup and says why.
TEST_F(FilesTest, ImmutableAndAppendOnlyFilesAreWriteProtected) {
    const fs::path file = dir / "Pribor.libx", bak = dir / "Pribor.libx.bak";
    WriteFileSafely(file, "previous", Backup::None);
    WriteFileSafely(bak, "older", Backup::None);
    for (const fs::path& guarded : {file, bak}) {
        for (const int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
            SCOPED_TRACE(PathToUtf8(guarded) + " " + std::to_string(flag));
            const int fd = ::open(guarded.c_str(), O_RDONLY | O_CLOEXEC);
            int flags = 0;
            ASSERT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
            int set = flags | flag;
            if (::ioctl(fd, FS_IOC_SETFLAGS, &set) != 0) {
                ::close(fd);
                GTEST_SKIP() << "the flags cannot be set here: " << std::strerror(errno);
            }
            const std::string outcome =
                Outcome([&] { return WriteFileSafely(file, "new", Backup::KeepBak); });
            ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
            ::close(fd);
            EXPECT_EQ(outcome, guarded == file ? "Файл защищён от записи: " + PathToUtf8(guarded)
                                               : std::generic_category().message(EPERM));
            EXPECT_EQ(ReadWholeFile(file), guarded == file ? "previous" : "new");
            EXPECT_EQ(ReadWholeFile(bak), "older");
            EXPECT_EQ(Names(), (std::set<std::string>{"Pribor.libx", "Pribor.libx.bak"}));
            WriteFileSafely(file, "previous", Backup::None);
        }
    }
}

// Saves killed at any moment: the name and its ".bak" always hold a whole file, and what a killed
// save left behind is removed by the next one.
TEST_F(FilesTest, AKilledSaveLeavesAWholeFileAndNothingPilesUp) {
    const fs::path file = dir / "Pribor.libx", bak = dir / "Pribor.libx.bak";
    constexpr std::size_t kSize = 256 << 10;
    const auto whole = [&](const fs::path& path) {
        const std::string bytes = ReadWholeFile(path);
        return bytes.size() == kSize &&
               std::all_of(bytes.begin(), bytes.end(), [&](char c) { return c == bytes[0]; });
    };
    WriteFileSafely(file, std::string(kSize, 'a'), Backup::None);
    WriteFileSafely(bak, std::string(kSize, 'a'), Backup::None);
    std::mt19937 random(26);
    for (int kill = 0; kill < 150; ++kill) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (char c = 'b';; c = c == 'z' ? 'b' : char(c + 1)) {
                try {
                    WriteFileSafely(file, std::string(kSize, c), Backup::KeepBak);
                } catch (...) {
                    _exit(1);
                }
            }
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 10000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saves failed";
        ASSERT_TRUE(fs::exists(file) && fs::exists(bak)) << "after kill " << kill;
        ASSERT_TRUE(whole(file)) << "after kill " << kill;
        ASSERT_TRUE(whole(bak)) << "after kill " << kill;
        // The file, its .bak, and one save's temporary file, second name and .bak kept aside.
        ASSERT_LE(Names().size(), 5u) << "after kill " << kill;
    }
    WriteFileSafely(file, std::string(kSize, 'a'), Backup::KeepBak);
    EXPECT_EQ(Names(), (std::set<std::string>{"Pribor.libx", "Pribor.libx.bak"}));
}

// Runs the action in a forked child; what it returns is handed back through a pipe.
std::string InAChild(const std::function<std::string()>& action) {
    int report[2];
    if (::pipe(report) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string text = action();
        _exit(::write(report[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1);
    }
    ::close(report[1]);
    std::string text;
    char piece[4096];
    for (ssize_t got; (got = ::read(report[0], piece, sizeof piece)) > 0;)
        text.append(piece, static_cast<std::size_t>(got));
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    return text;
}

// The ".bak" is the companion of the file written: spelled after it, or a spelling in another case
// that leads back to that file, never the ".bak" of another file.
TEST_F(FilesTest, TheBakIsTheCompanionOfTheFileWritten) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> before; // name, content
        std::set<std::string> after;                             // the names then
        const char* bak;                                         // the ".bak" written
    } cases[] = {
        {"another file's",
         {{"Pribor.lib", "A"}, {"pribor.lib", "B"}, {"pribor.lib.bak", "B0"}},
         {"Pribor.lib", "Pribor.lib.bak", "pribor.lib", "pribor.lib.bak"},
         "Pribor.lib.bak"},
        {"its own in another case",
         {{"Pribor.lib", "A"}, {"PRIBOR.LIB.BAK", "A0"}},
         {"Pribor.lib", "PRIBOR.LIB.BAK"},
         "PRIBOR.LIB.BAK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : Names())
            fs::remove(dir / name);
        for (const auto& [name, content] : c.before)
            std::ofstream(dir / name) << content; // a safe write would follow the case of another
        if (Names().size() != c.before.size()) GTEST_SKIP() << "the file system ignores case";
        WriteFileSafely(dir / "Pribor.lib", "A2", Backup::KeepBak);
        EXPECT_EQ(Names(), c.after);
        EXPECT_EQ(ReadWholeFile(dir / "Pribor.lib"), "A2");
        EXPECT_EQ(ReadWholeFile(dir / c.bak), "A");
        for (const auto& [name, content] : c.before)
            if (name != "Pribor.lib" && name != c.bak) {
                EXPECT_EQ(ReadWholeFile(dir / name), content) << name;
            }
    }
}

// A copy cut short is no copy: it is removed and the reason is the real one; a save whose ".bak"
// copy is cut short fails for that reason and leaves both files as they were. Run in a child whose
// files may not grow past a limit, where no link can be made.
TEST_F(FilesTest, ACopyCutShortIsRemovedAndStopsTheSave) {
    const fs::path file = dir / "Pribor.libx", bak = dir / "Pribor.libx.bak";
    const std::string previous(256 << 10, 'p');
    WriteFileSafely(file, previous, Backup::None);
    WriteFileSafely(bak, "older", Backup::None);
    const std::string text = InAChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 << 10, 64 << 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string text = KeepSecondName(file, dir / "copy", NoLink).message() + "\n";
        try {
            WriteFileSafely(file, "new", Backup::KeepBak, NoLink);
        } catch (const FileError& e) {
            text += e.what();
        }
        return text;
    });
    const std::string reason = std::generic_category().message(EFBIG);
    EXPECT_EQ(text, reason + "\nНе удалось записать файл: " + PathToUtf8(file) + " (" + reason + ")");
    EXPECT_TRUE(ReadWholeFile(file) == previous);
    EXPECT_EQ(ReadWholeFile(bak), "older");
    EXPECT_EQ(Names(), (std::set<std::string>{"Pribor.libx", "Pribor.libx.bak"}));
}

// What a tracer does at a system call of a traced save: let it run, kill the save there, or let the
// call run and make it report an error.
struct Act {
    enum { Go, Kill, Fail } what = Go;
    int error = 0;
};

// The file a descriptor of a process leads to.
std::string FileOfDescriptor(pid_t pid, unsigned long long fd) {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec).string();
}

// Runs the action in a child that a debugger stops at the entry of each system call it makes, where
// `decide` tells what to do with the call. What the action returns is handed back; "killed" when the
// child was killed, "untraced" when no debugger may trace here. A failure is reported where the call
// returns, on x86-64 only.
std::string Traced(const std::function<std::string()>& action,
                   const std::function<Act(pid_t, const ptrace_syscall_info&)>& decide) {
    const auto trace = [](long request, pid_t pid, auto addr, auto data) {
        return ::ptrace(static_cast<__ptrace_request>(request), pid, addr, data);
    };
    int report[2];
    if (::pipe(report) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        if (trace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(3);
        ::raise(SIGSTOP);
        const std::string text = action();
        _exit(::write(report[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1);
    }
    ::close(report[1]);
    int status = 0;
    std::string text = "untraced";
    if (::waitpid(child, &status, 0) == child && WIFSTOPPED(status) &&
        trace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) == 0) {
        int failWith = 0; // the error the call under way is to report
        while (trace(PTRACE_SYSCALL, child, nullptr, nullptr) == 0 && ::waitpid(child, &status, 0) == child &&
               WIFSTOPPED(status)) {
            ptrace_syscall_info info{};
            if (WSTOPSIG(status) != (SIGTRAP | 0x80) ||
                trace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0)
                continue;
            if (info.op == PTRACE_SYSCALL_INFO_EXIT && failWith != 0) {
#ifdef __x86_64__
                trace(PTRACE_POKEUSER, child, offsetof(struct user, regs.rax), static_cast<long>(-failWith));
#endif
                failWith = 0;
            }
            if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
            const Act act = decide(child, info);
            if (act.what == Act::Fail) failWith = act.error;
            if (act.what == Act::Kill) {
                ::kill(child, SIGKILL);
                break;
            }
        }
        text.clear();
        char piece[4096];
        for (ssize_t got; (got = ::read(report[0], piece, sizeof piece)) > 0;)
            text.append(piece, static_cast<std::size_t>(got));
    }
    ::kill(child, SIGKILL);
    ::close(report[0]);
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && text.empty() ? "killed" : text;
}

// A save killed at any of its system calls loses no version: the file and its ".bak" hold the
// previous pair or the new one, also once another save in the folder has cleared what the killed one
// left, by link and by copy.
TEST_F(FilesTest, AKillAtAnyCallOfASaveLosesNoVersion) {
    const fs::path file = dir / "Pribor.libx", bak = dir / "Pribor.libx.bak";
    for (const LinkStep link : {&HardLink, &NoLink}) {
        SCOPED_TRACE(link == &HardLink ? "link" : "copy");
        for (int at = 0;; ++at) {
            SCOPED_TRACE("killed at call " + std::to_string(at));
            for (const std::string& name : Names())
                fs::remove(dir / name);
            WriteFileSafely(bak, "v0", Backup::None);
            WriteFileSafely(file, "v1", Backup::None);
            int calls = 0;
            const std::string result = Traced(
                [&] { return Outcome([&] { return WriteFileSafely(file, "v2", Backup::KeepBak, link); }); },
                [&](pid_t, const ptrace_syscall_info&) { return Act{calls++ == at ? Act::Kill : Act::Go}; });
            if (result == "untraced") GTEST_SKIP() << "no debugger may trace here";
            WriteFileSafely(dir / "other", "o", Backup::None);
            const std::pair<std::string, std::string> pair{ReadWholeFile(file), ReadWholeFile(bak)};
            EXPECT_TRUE(pair == std::make_pair(std::string("v1"), std::string("v0")) ||
                        pair == std::make_pair(std::string("v2"), std::string("v1")))
                << pair.first << " " << pair.second;
            ASSERT_EQ(Names(), (std::set<std::string>{"Pribor.libx", "Pribor.libx.bak", "other"}));
            if (result != "killed") {
                ASSERT_EQ(result, "");
                break;
            }
        }
    }
}

#ifdef __x86_64__
// A step of a save that fails as it ends is reported, never passed over: the close of the new file
// after its flush (nothing is changed then), and the folder's open, flush and close after the rename
// (the new file is in place then, the previous one its ".bak"). A file system that has no flush for a
// folder says EINVAL: the save is done.
TEST_F(FilesTest, AStepThatFailsAsItEndsIsReported) {
    const fs::path file = dir / "Pribor.libx", bak = dir / "Pribor.libx.bak";
    const std::string folder = dir.string();
    const auto isNew = [](const std::string& name) {
        return name.find("/.catalib-") != std::string::npos && name.ends_with(".tmp");
    };
    const struct {
        const char* what;
        // Whether the call is the one to fail; `renamed` says whether the save renamed a file yet.
        std::function<bool(pid_t, const ptrace_syscall_info&, bool renamed)> is;
        int error;
        bool inPlace; // the new file is in place
    } cases[] = {
        {"the close of the new file",
         [&](pid_t pid, const ptrace_syscall_info& info, bool) {
             return info.entry.nr == SYS_close && isNew(FileOfDescriptor(pid, info.entry.args[0]));
         },
         EIO, false},
        {"the open of the folder",
         [&](pid_t, const ptrace_syscall_info& info, bool renamed) {
             return info.entry.nr == SYS_openat && renamed && (info.entry.args[2] & O_DIRECTORY);
         },
         EIO, true},
        {"the flush of the folder",
         [&](pid_t pid, const ptrace_syscall_info& info, bool) {
             return info.entry.nr == SYS_fsync && FileOfDescriptor(pid, info.entry.args[0]) == folder;
         },
         EIO, true},
        {"the close of the folder",
         [&](pid_t pid, const ptrace_syscall_info& info, bool renamed) {
             return info.entry.nr == SYS_close && renamed &&
                    FileOfDescriptor(pid, info.entry.args[0]) == folder;
         },
         EIO, true},
        {"the flush of a folder the file system cannot flush",
         [&](pid_t pid, const ptrace_syscall_info& info, bool) {
             return info.entry.nr == SYS_fsync && FileOfDescriptor(pid, info.entry.args[0]) == folder;
         },
         EINVAL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileSafely(bak, "v0", Backup::None);
        WriteFileSafely(file, "v1", Backup::None);
        bool renamed = false, failed = false;
        const std::string result =
            Traced([&] { return Outcome([&] { return WriteFileSafely(file, "v2", Backup::KeepBak); }); },
                   [&](pid_t pid, const ptrace_syscall_info& info) {
                       renamed = renamed || info.entry.nr == SYS_rename || info.entry.nr == SYS_renameat ||
                                 info.entry.nr == SYS_renameat2;
                       if (failed || !c.is(pid, info, renamed)) return Act{};
                       failed = true;
                       return Act{Act::Fail, c.error};
                   });
        if (result == "untraced") GTEST_SKIP() << "no debugger may trace here";
        EXPECT_TRUE(failed);
        EXPECT_EQ(result, c.error == EINVAL ? std::string()
                                            : "Не удалось записать файл: " + PathToUtf8(file) + " (" +
                                                  std::generic_category().message(c.error) + ")");
        EXPECT_EQ(ReadWholeFile(file), c.inPlace ? "v2" : "v1");
        EXPECT_EQ(ReadWholeFile(bak), c.inPlace ? "v1" : "v0");
        EXPECT_EQ(Names(), (std::set<std::string>{"Pribor.libx", "Pribor.libx.bak"}));
    }
}
#endif

// A save's clean-up never removes the temporary file of a save still at work, not even one caught
// between making its file and marking it in use, nor one whose file is closed and about to take the
// name: the writer is held there by a debugger's stop at its first flock(2), or its rename(2), while
// another save of the name runs.
TEST_F(FilesTest, ACleanUpNeverTakesALivingWritersFile) {
    const fs::path file = dir / "Pribor.libx";
    for (const long heldAt : {SYS_flock, SYS_rename}) {
        SCOPED_TRACE(heldAt);
        WriteFileSafely(file, "previous", Backup::None);
        bool held = false;
        const std::string result =
            Traced([&] { return Outcome([&] { return WriteFileSafely(file, "child", Backup::None); }); },
                   [&](pid_t, const ptrace_syscall_info& info) {
                       if (!held && info.entry.nr == static_cast<__u64>(heldAt)) {
                           held = true;
                           WriteFileSafely(file, "other", Backup::None);
                       }
                       return Act{};
                   });
        if (result == "untraced") GTEST_SKIP() << "no debugger may trace here";
        EXPECT_TRUE(held);
        EXPECT_EQ(result, "") << "the held save failed";
        EXPECT_EQ(ReadWholeFile(file), "child");
        EXPECT_EQ(Names(), std::set<std::string>{"Pribor.libx"});
    }
}

// A writable file in a folder the user may not write: the save names the folder, nothing changes.
// The superuser may write any folder, so the save runs as another user.
TEST_F(FilesTest, SaysWhichFolderIsWriteProtected) {
    const fs::path file = dir / "Pribor.libx";
    WriteFileSafely(file, "previous", Backup::None);
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.c_str(), root ? 0755 : 0555), 0);
    const std::string text = InAChild([&] {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return std::string("no other user");
        try {
            WriteFileSafely(file, "new", Backup::KeepBak);
        } catch (const FileError& e) {
            return std::string(e.what());
        }
        return std::string();
    });
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    EXPECT_EQ(text, "Папка защищена от записи: " + PathToUtf8(dir));
    EXPECT_EQ(ReadWholeFile(file), "previous");
    EXPECT_EQ(Names(), std::set<std::string>{"Pribor.libx"});
}

// A folder that may be searched and written but not listed cannot tell which spelling a name means:
// the read and the save say why instead of taking the spelling given (which would find no file, and
// make a second one beside it). The superuser may list any folder, so they run as another user.
TEST_F(FilesTest, AFolderThatCannotBeListedFailsTheLookUp) {
    const fs::path folder = dir / "base", file = folder / "Pribor.libx";
    fs::create_directory(folder);
    WriteFileSafely(folder / "PRIBOR.LIBX", "catalog", Backup::None);
    ASSERT_EQ(::chmod((folder / "PRIBOR.LIBX").c_str(), 0666), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);
    const std::string text = InAChild([&] {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return std::string("no other user");
        std::string text;
        for (const auto& action : std::vector<std::function<void()>>{
                 [&] { ReadWholeFile(file); }, [&] { WriteFileSafely(file, "new", Backup::KeepBak); }}) {
            try {
                action();
                text += "done\n";
            } catch (const FileError& e) {
                text += e.what() + std::string("\n");
            }
        }
        return text;
    });
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    const std::string reason = " (" + std::generic_category().message(EACCES) + ")\n";
    EXPECT_EQ(text, "Не удалось открыть файл: " + PathToUtf8(file) + reason +
                        "Не удалось записать файл: " + PathToUtf8(file) + reason);
    EXPECT_EQ(ReadWholeFile(folder / "PRIBOR.LIBX"), "catalog");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// A ".bak" of another user in the user's own folder: replaced where the system allows it (a rename
// in a folder the user may write), else left as it is, the save going on without a backup and
// saying why: a ".bak" the user may not even copy aside, or one in a folder where only owners may
// replace their files. Run as another user, for the superuser may do anything; no link is made, as
// the system refuses links to another user's files.
TEST_F(FilesTest, ABakOfAnotherUserIsReplacedOrLeft) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give files to another user";
    const fs::path file = dir / "Pribor.libx", bak = dir / "Pribor.libx.bak";
    const struct {
        mode_t bakMode;
        mode_t folderMode;
        int skipped; // the reason returned, none where the .bak is replaced
    } cases[] = {
        {0644, 0755, 0},
        {0444, 0755, 0},
        {0600, 0755, EACCES},
        {0644, 01777, EPERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bakMode) + " " + std::to_string(c.folderMode));
        WriteFileSafely(file, "previous", Backup::None);
        WriteFileSafely(bak, "older", Backup::None);
        // The folder and the file are the user's; the .bak is the superuser's.
        ASSERT_EQ(::chown(dir.c_str(), c.folderMode & S_ISVTX ? 0 : 65534, 65534), 0);
        ASSERT_EQ(::chmod(dir.c_str(), c.folderMode), 0);
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(bak.c_str(), c.bakMode), 0);
        const std::string text = InAChild([&] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) return std::string("no other user");
            return Outcome([&] { return WriteFileSafely(file, "new", Backup::KeepBak, NoLink); });
        });
        ASSERT_EQ(::chown(dir.c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        EXPECT_EQ(text, c.skipped ? std::generic_category().message(c.skipped) : "");
        EXPECT_EQ(ReadWholeFile(file), "new");
        EXPECT_EQ(ReadWholeFile(bak), c.skipped ? "older" : "previous");
        EXPECT_EQ(Names(), (std::set<std::string>{"Pribor.libx", "Pribor.libx.bak"}));
        fs::remove(bak);
    }
}

// A ".bak" whose name leaves no room for the hidden name it is kept aside under until the new file
// is in place stays as it is: the save goes on without a backup and says why.
TEST_F(FilesTest, ABakTooLongToKeepAsideIsLeft) {
    const std::string name(225, 'p');
    const fs::path file = dir / name, bak = dir / (name + ".bak");
    WriteFileSafely(file, "previous", Backup::None);
    WriteFileSafely(bak, "older", Backup::None);
    EXPECT_EQ(Outcome([&] { return WriteFileSafely(file, "new", Backup::KeepBak); }),
              std::generic_category().message(ENAMETOOLONG));
    EXPECT_EQ(ReadWholeFile(file), "new");
    EXPECT_EQ(ReadWholeFile(bak), "older");
    EXPECT_EQ(Names(), (std::set<std::string>{name, name + ".bak"}));
}

// What a save's link step saw of the save's temporary file.
struct Seen {
    std::string name;
    mode_t mode = 0;
    off_t size = 0;
} seen;

std::error_code LinkSeeingTheTemporary(const fs::path& file, const fs::path& second) {
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        const std::string name = PathToUtf8(entry.path().filename());
        struct stat info {};
        if (name.starts_with(".catalib-") && name.ends_with(".tmp") &&
            ::stat(entry.path().c_str(), &info) == 0)
            seen = {name, info.st_mode & 07777, info.st_size};
    }
    return HardLink(file, second);
}

// Before the backup step the new file is whole and has the mode of the file it replaces, so that
// nothing is left to do between the change of the ".bak" and the new file taking the name.
TEST_F(FilesTest, TheNewFileIsWholeWithItsModeBeforeTheBakChanges) {
    const fs::path file = dir / "Pribor.libx";
    WriteFileSafely(file, "previous", Backup::None);
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
    seen = {};
    WriteFileSafely(file, "new", Backup::KeepBak, LinkSeeingTheTemporary);
    EXPECT_EQ(seen.mode, 0664u);
    EXPECT_EQ(seen.size, 3);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
}

// Writers forked from one process, after it has saved, each pick a temporary name of their own.
TEST_F(FilesTest, ForkedWritersPickTemporaryNamesOfTheirOwn) {
    const fs::path file = dir / "Pribor.libx";
    WriteFileSafely(file, "previous", Backup::None);
    seen = {};
    WriteFileSafely(file, "parent", Backup::KeepBak, LinkSeeingTheTemporary);
    std::set<std::string> names = {seen.name};
    for (int writer = 0; writer < 2; ++writer)
        names.insert(InAChild([&] {
            WriteFileSafely(file, "child", Backup::KeepBak, LinkSeeingTheTemporary);
            return seen.name;
        }));
    EXPECT_EQ(names.size(), 3u) << "names: " << *names.begin() << " " << *names.rbegin();
    EXPECT_EQ(names.count(""), 0u);
}

#endif
