// The Linux backend: hives as .reg files, their format, damaged files and two writing processes.
#include "platform/files.h"
#include "platform/registry.h"
#include "tests/platform/testenv.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// The mixed case of "SoftWare" lets the file tests check that a key keeps the case it was first
// written with.
constexpr std::u16string_view kKey = u"\\SoftWare\\Ravindo\\Velta";

// A file as the registry editor exports it: UTF-16LE after a byte order mark.
std::string Utf16LeFile(std::u16string_view text) {
    // Each UTF-16 unit is written low byte first after the FF FE mark. For example, 'W' (0x0057)
    // becomes 57 00.
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

class RegistryFileTest : public ::testing::Test {
protected:
    // The hive folders are pointed into the temporary folder. The constructor body runs after temp
    // is built, so its path is ready to use.
    RegistryFileTest() {
        env.Set("CATALIB_HKCU_DIR", (temp.Path() / "user").c_str());
        env.Set("CATALIB_HKLM_DIR", (temp.Path() / "machine").c_str());
    }

    fs::path UserFile() const { return temp.Path() / "user" / "HKEY_CURRENT_USER.reg"; }

    // Creates the hive folder first, because a test may write a hive file before any registry call
    // has made that folder.
    void WriteUserFile(const std::string& text) const {
        fs::create_directories(UserFile().parent_path());
        WriteFileSafely(UserFile(), text, Backup::None);
    }

    testenv::TempFolder temp;
    testenv::ScopedEnv env;
};

// Three things are checked here. Every ancestor key gets its own section. Backslashes and quotes
// in strings are escaped. A dword is written as eight lower-case hex digits, so 10 becomes
// 0000000a.
TEST_F(RegistryFileTest, TheHiveFileIsARegExport) {
    {
        auto key = OpenKeyForWriting(RegistryHive::CurrentUser, kKey);
        key->WriteString(u"PriborLibName", u"C:\\Документы\\\"Pribor\".libx");
        key->WriteInteger(u"ChckProxi", 10);
        key->WriteString(u"Empty", u"");
    }
    EXPECT_EQ(ReadWholeFile(UserFile()), "Windows Registry Editor Version 5.00\n"
                                         "\n[HKEY_CURRENT_USER\\SoftWare]\n"
                                         "\n[HKEY_CURRENT_USER\\SoftWare\\Ravindo]\n"
                                         "\n[HKEY_CURRENT_USER\\SoftWare\\Ravindo\\Velta]\n"
                                         "\"PriborLibName\"=\"C:\\\\Документы\\\\\\\"Pribor\\\".libx\"\n"
                                         "\"ChckProxi\"=dword:0000000a\n"
                                         "\"Empty\"=\"\"\n");
}

TEST_F(RegistryFileTest, NoHiveFileMeansNoKeyAndEmptyPathComponentsAreSkipped) {
    EXPECT_FALSE(OpenKeyReadOnly(RegistryHive::CurrentUser, kKey));
    EXPECT_FALSE(fs::exists(UserFile())) << "reading creates no hive";
    // The doubled and trailing backslashes produce no empty key names, so this reaches the same
    // key as kKey.
    OpenKeyForWriting(RegistryHive::CurrentUser, u"\\SoftWare\\\\Ravindo\\Velta\\")
        ->WriteString(u"TrubLib", u"x");
    EXPECT_TRUE(OpenKeyReadOnly(RegistryHive::CurrentUser, kKey));
}

// Later opens use other cases for the same key and value. They update the existing entries, and
// the file keeps the spelling each name had when first written.
TEST_F(RegistryFileTest, NamesKeepTheirFirstCaseInTheFile) {
    OpenKeyForWriting(RegistryHive::CurrentUser, kKey)->WriteString(u"TrubLib", u"first");
    OpenKeyForWriting(RegistryHive::CurrentUser, u"\\Software\\RAVINDO\\velta\\UpdateBase")
        ->WriteString(u"Путь", u"x");
    OpenKeyForWriting(RegistryHive::CurrentUser, u"software\\ravindo\\VELTA")
        ->WriteString(u"TRUBLIB", u"second");

    const std::string text = ReadWholeFile(UserFile());
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\SoftWare\\Ravindo\\Velta]\n\"TrubLib\"=\"second\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\SoftWare\\Ravindo\\Velta\\UpdateBase]"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("TRUBLIB"), std::string::npos);
}

// The file uses CRLF and a hex line that continues onto the next line. Blob is binary, so reading
// it as a string raises. Short is a two-byte hex(4), so reading it as an integer raises.
TEST_F(RegistryFileTest, ValuesOfEveryTypeAreReadCheckedAndKept) {
    WriteUserFile("Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_CURRENT_USER\\SoftWare\\Ravindo\\Velta]\r\n"
                  "\"Expand\"=hex(2):25,00,55,00,25,00,5c,00,78,00,00,00\r\n"
                  "\"Number\"=dword:00000001\r\n"
                  "\"Text\"=\"1\"\r\n"
                  "\"Blob\"=hex:01,02,\\\r\n  03\r\n"
                  "\"Short\"=hex(4):01,00\r\n");
    auto key = OpenKeyReadOnly(RegistryHive::CurrentUser, kKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadString(u"Expand"), u"%U%\\x") << "expandable strings are read unexpanded";
    EXPECT_EQ(key->ReadInteger(u"Number"), 1u);
    EXPECT_THROW(key->ReadString(u"Blob"), RegistryError);
    EXPECT_THROW(key->ReadInteger(u"Short"), RegistryError);

    // A write keeps every other value as it was, whatever its type.
    OpenKeyForWriting(RegistryHive::CurrentUser, kKey)->WriteString(u"Text", u"2");
    key = OpenKeyReadOnly(RegistryHive::CurrentUser, kKey);
    EXPECT_EQ(key->ReadString(u"Expand"), u"%U%\\x");
    EXPECT_EQ(key->ReadString(u"Text"), u"2");
    // Rewriting the file joins the continued hex line into 01,02,03 and writes LF line ends.
    const std::string text = ReadWholeFile(UserFile());
    EXPECT_NE(text.find("\"Blob\"=hex:01,02,03\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Short\"=hex(4):01,00\n"), std::string::npos) << text;
}

// A text holding a line break or a lone surrogate goes out as hex(1): UTF-16LE bytes plus a NUL
// unit. So "a\r\n" becomes 61,00,0d,00,0a,00,00,00.
TEST_F(RegistryFileTest, TextsTheQuotedFormCannotHoldAreWrittenAsHex) {
    auto key = OpenKeyForWriting(RegistryHive::CurrentUser, kKey);
    key->WriteString(u"Break", u"a\r\n");
    key->WriteString(u"Lone", u"\xD800");
    const std::string text = ReadWholeFile(UserFile());
    EXPECT_NE(text.find("\"Break\"=hex(1):61,00,0d,00,0a,00,00,00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Lone\"=hex(1):00,d8,00,00\n"), std::string::npos) << text;
    EXPECT_THROW(OpenKeyForWriting(RegistryHive::CurrentUser, u"Bad\nKey"), RegistryError)
        << "a key name the file cannot hold";
}

// Each text below is damaged in one way. The cases include an empty file, the old header, and a
// value outside any key. Others name the wrong or misspelled hive, use deletion syntax, or break
// the brackets, quotes, escapes or UTF-8. The dword and hex cases are malformed, and the last two
// are a truncated UTF-16 file and a lone surrogate in a key name.
TEST_F(RegistryFileTest, DamagedHiveIsReportedAndNeverRewritten) {
    const std::string header = "Windows Registry Editor Version 5.00\n";
    const std::string key = "[HKEY_CURRENT_USER\\SoftWare\\Ravindo\\Velta]\n";
    const std::string damaged[] = {
        "",
        "REGEDIT4\n" + key,
        header + "\"TrubLib\"=\"outside a key\"\n",
        header + "[HKEY_LOCAL_MACHINE\\SoftWare]\n",
        header + "[HKEY_CURRENT_USERS\\SoftWare]\n",
        header + "[-HKEY_CURRENT_USER\\SoftWare]\n",
        header + "[HKEY_CURRENT_USER\\SoftWare\n",
        header + key + "\"TrubLib\"=\"no closing quote\n",
        header + key + "\"TrubLib\"=\"bad \\n escape\"\n",
        header + key + "\"TrubLib\"=\"text\" after\n",
        header + key + "\"TrubLib\"=-\n",
        header + key + "\"TrubLib\"\n",
        header + key + "TrubLib=\"x\"\n",
        header + key + "\"Bad\xC3\x28utf8\"=\"x\"\n",
        header + key + "\"X\"=dword:1234567890\n",
        header + key + "\"X\"=dword:\n",
        header + key + "\"X\"=dword:xyz\n",
        header + key + "\"X\"=hex:1,2\n",
        header + key + "\"X\"=hex:01,\n",
        header + key + "\"X\"=hex:01,\\\n",
        header + key + "\"X\"=hex(2:01\n",
        header + key + "\"X\"=hex(2)01\n",
        Utf16LeFile(u"Windows Registry Editor Version 5.00\r\n").substr(0, 9), // odd length
        Utf16LeFile(u"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\\xD800]\r\n"),
    };
    // For every damaged file, both reading and opening for writing must raise, and the file must
    // stay byte for byte as it was.
    for (const std::string& text : damaged) {
        WriteUserFile(text);
        try {
            OpenKeyReadOnly(RegistryHive::CurrentUser, kKey);
            ADD_FAILURE() << "read accepted: " << text;
        } catch (const RegistryError& e) {
            // rfind with a start of 0 only matches at the beginning, so this is a prefix check. It
            // also requires the file path and an opening parenthesis for the cause.
            EXPECT_EQ(std::string(e.what()).rfind("Файл реестра повреждён: " + UserFile().string() + " (", 0),
                      0u)
                << e.what();
        }
        EXPECT_THROW(OpenKeyForWriting(RegistryHive::CurrentUser, kKey), RegistryError) << text;
        EXPECT_EQ(ReadWholeFile(UserFile()), text) << "a damaged hive is left as it is";
    }
}

// This hive has a UTF-8 byte order mark, a comment line, and spaces around @ and =. It repeats a
// name in another case, where the later line wins, and has a section for the hive root alone. "\\"
// opens that root.
TEST_F(RegistryFileTest, HandWrittenHivesAreAccepted) {
    WriteUserFile("\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
                  "; a comment\n"
                  "[HKEY_CURRENT_USER\\SoftWare\\Ravindo\\Velta]\n"
                  "  @ = \"default\"  \n"
                  "\"TrubLib\"=\"old\"\n"
                  "\"trublib\"=\"last wins\"\n"
                  "[HKEY_CURRENT_USER]\n");
    auto key = OpenKeyReadOnly(RegistryHive::CurrentUser, kKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadString(u""), u"default");
    EXPECT_EQ(key->ReadString(u"TrubLib"), u"last wins");
    EXPECT_TRUE(OpenKeyReadOnly(RegistryHive::CurrentUser, u"\\"));
}

// A hive the folder holds in another case is the hive: read, and written with every value kept.
TEST_F(RegistryFileTest, AHiveInAnotherCaseIsReadAndKept) {
    // The hive is stored under an upper-case extension. Reads find it, and a write updates that
    // same file instead of creating the lower-case name beside it.
    const fs::path held = UserFile().parent_path() / "HKEY_CURRENT_USER.REG";
    fs::create_directories(held.parent_path());
    WriteFileSafely(held,
                    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SoftWare\\Ravindo\\Velta]\n"
                    "\"PriborLibName\"=\"a.libx\"\n\"TrubLib\"=\"t.lib\"\n\"ChckProxi\"=dword:00000001\n",
                    Backup::None);
    auto key = OpenKeyReadOnly(RegistryHive::CurrentUser, kKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadString(u"PriborLibName"), u"a.libx");
    OpenKeyForWriting(RegistryHive::CurrentUser, kKey)->WriteString(u"PriborLibName", u"b.libx");
    const std::string text = ReadWholeFile(held);
    for (const char* value :
         {"\"PriborLibName\"=\"b.libx\"", "\"TrubLib\"=\"t.lib\"", "\"ChckProxi\"=dword:00000001"})
        EXPECT_NE(text.find(value), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(UserFile())) << "no second hive";
}

TEST_F(RegistryFileTest, RegistryEditorExportsAreRead) {
    // A UTF-16LE export with CRLF and a character outside the 16-bit range. The value named Ґрунт
    // is then read as ґрунт.
    WriteUserFile(Utf16LeFile(u"Windows Registry Editor Version 5.00\r\n\r\n"
                              u"[HKEY_CURRENT_USER\\SoftWare\\Ravindo\\Velta]\r\n"
                              u"\"PriborLibName\"=\"C:\\\\Документы\\\\Pribor.libx\"\r\n"
                              u"\"Ґрунт\"=\"\U0001F600\"\r\n"
                              u"\"ChckProxi\"=dword:00000001\r\n"));
    auto key = OpenKeyReadOnly(RegistryHive::CurrentUser, kKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadString(u"PriborLibName"), u"C:\\Документы\\Pribor.libx");
    EXPECT_EQ(key->ReadString(u"ґрунт"), u"\U0001F600");
    EXPECT_EQ(key->ReadInteger(u"ChckProxi"), 1u);

    // Our own writes keep every value, in UTF-8.
    OpenKeyForWriting(RegistryHive::CurrentUser, kKey)->WriteString(u"TrubLib", u"Трубы");
    key = OpenKeyReadOnly(RegistryHive::CurrentUser, kKey);
    EXPECT_EQ(key->ReadString(u"PriborLibName"), u"C:\\Документы\\Pribor.libx");
    EXPECT_EQ(key->ReadString(u"Ґрунт"), u"\U0001F600");
    // After our write the whole file is UTF-8 with LF endings, starting with the header.
    EXPECT_EQ(ReadWholeFile(UserFile()).rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
}

TEST_F(RegistryFileTest, UnwritableFolderRaisesAndNamesIt) {
    // A plain file stands where the hive folder's parent should be, so the folder cannot be
    // created. The error names the folder, and reading afterwards finds no key instead of raising.
    WriteFileSafely(temp.Path() / "plain", "a file, not a folder", Backup::None);
    env.Set("CATALIB_HKCU_DIR", (temp.Path() / "plain" / "user").c_str());
    try {
        OpenKeyForWriting(RegistryHive::CurrentUser, kKey);
        FAIL() << "expected RegistryError";
    } catch (const RegistryError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Не удалось создать папку реестра: " + (temp.Path() / "plain" / "user").string());
    }
    EXPECT_FALSE(OpenKeyReadOnly(RegistryHive::CurrentUser, kKey));
}

// Each of two forked children writes 200 values, opening the key afresh for each one. All 400 must
// be present afterwards, so neither process's save dropped values the other had written.
TEST_F(RegistryFileTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kValues = 200;
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        children[child] = fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            int status = 0;
            try {
                for (int i = 0; i < kValues; ++i) {
                    const std::string name = "P" + std::to_string(child) + "_" + std::to_string(i);
                    OpenKeyForWriting(RegistryHive::CurrentUser, kKey)
                        ->WriteInteger(std::u16string(name.begin(), name.end()),
                                       static_cast<std::uint32_t>(i));
                }
            } catch (...) {
                status = 1;
            }
            // _exit leaves the forked copy without running exit handlers or flushing stdio buffers
            // inherited from the parent. Any exception turns into status 1.
            _exit(status);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto key = OpenKeyReadOnly(RegistryHive::CurrentUser, kKey);
    ASSERT_TRUE(key);
    for (int child = 0; child < 2; ++child)
        for (int i = 0; i < kValues; ++i) {
            const std::string name = "P" + std::to_string(child) + "_" + std::to_string(i);
            // The names are ASCII, so widening each char to char16_t gives the same name.
            const std::u16string wide(name.begin(), name.end());
            ASSERT_TRUE(key->ValueExists(wide)) << name;
            EXPECT_EQ(key->ReadInteger(wide), static_cast<std::uint32_t>(i));
        }
}

// The hive files follow the rules of every file written: what a killed write left is removed, a
// write-protected hive raises and stays, a hive reached through a symbolic link is written
// through it.
TEST_F(RegistryFileTest, HiveWritesClearLeftoversKeepProtectionAndLinks) {
    // Each call opens the key anew, so every read and write goes through the hive file on disk.
    const auto write = [](std::u16string_view value) {
        OpenKeyForWriting(RegistryHive::CurrentUser, kKey)->WriteString(u"ProxiPassword", value);
    };
    const auto read = [] {
        return OpenKeyReadOnly(RegistryHive::CurrentUser, kKey)->ReadString(u"ProxiPassword");
    };
    write(u"first");
    const fs::path leftover = UserFile().parent_path() / ".catalib-0000000000002611.tmp"; // a killed save's
    // The leftover is a copy of the hive. The next write must remove it.
    WriteFileSafely(leftover, ReadWholeFile(UserFile()), Backup::None);
    write(u"second");
    EXPECT_FALSE(fs::exists(leftover));

    // With write permission taken away, the write must raise with the file's path, and the hive
    // still holds "second". Restoring owner_write afterwards lets the later writes go through.
    fs::permissions(UserFile(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    try {
        write(u"third");
        ADD_FAILURE() << "a write-protected hive was written";
    } catch (const RegistryError& e) {
        EXPECT_EQ(std::string(e.what()), "Файл защищён от записи: " + UserFile().string());
    }
    EXPECT_EQ(read(), u"second");
    fs::permissions(UserFile(), fs::perms::owner_write, fs::perm_options::add);

    const fs::path shared = temp.Path() / "shared.reg";
    // The hive is moved elsewhere and the old name becomes a symbolic link to it. After the write
    // the link is still a link, and the moved file holds the new text.
    fs::rename(UserFile(), shared);
    fs::create_symlink(shared, UserFile());
    write(u"fourth");
    EXPECT_TRUE(fs::is_symlink(UserFile()));
    EXPECT_EQ(read(), u"fourth");
    EXPECT_NE(ReadWholeFile(shared).find("fourth"), std::string::npos);
}

} // namespace
