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

constexpr std::u16string_view kKey = u"\\SoftWare\\Ravindo\\Velta";

class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() {
        env.Set("CATALIB_HKCU_DIR", (temp.Path() / "user").c_str());
        env.Set("CATALIB_HKLM_DIR", (temp.Path() / "machine").c_str());
    }

    fs::path UserFile() const { return temp.Path() / "user" / "HKEY_CURRENT_USER.reg"; }

    void WriteUserFile(const std::string& text) const {
        fs::create_directories(UserFile().parent_path());
        WriteFileSafely(UserFile(), text, Backup::None);
    }

    testenv::TempFolder temp;
    testenv::ScopedEnv env;
};

TEST_F(RegistryTest, WrittenValuesReadBackAndTheFileIsARegExport) {
    {
        auto key = OpenKeyForWriting(RegistryHive::CurrentUser, kKey);
        key->WriteString(u"PriborLibName", u"C:\\Документы\\\"Pribor\".libx");
        key->WriteInteger(u"ChckProxi", 10);
        key->WriteString(u"Empty", u"");
        EXPECT_EQ(key->ReadInteger(u"ChckProxi"), 10u) << "a written key reads its own writes";
    }
    auto key = OpenKeyReadOnly(RegistryHive::CurrentUser, kKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadString(u"PriborLibName"), u"C:\\Документы\\\"Pribor\".libx");
    EXPECT_EQ(key->ReadInteger(u"ChckProxi"), 10u);
    EXPECT_TRUE(key->ValueExists(u"Empty"));
    EXPECT_EQ(key->ReadString(u"Empty"), u"");
    EXPECT_FALSE(key->ValueExists(u"TrubLib"));

    EXPECT_EQ(ReadWholeFile(UserFile()), "Windows Registry Editor Version 5.00\n"
                                         "\n[HKEY_CURRENT_USER\\SoftWare]\n"
                                         "\n[HKEY_CURRENT_USER\\SoftWare\\Ravindo]\n"
                                         "\n[HKEY_CURRENT_USER\\SoftWare\\Ravindo\\Velta]\n"
                                         "\"PriborLibName\"=\"C:\\\\Документы\\\\\\\"Pribor\\\".libx\"\n"
                                         "\"ChckProxi\"=dword:0000000a\n"
                                         "\"Empty\"=\"\"\n");
}

TEST_F(RegistryTest, MissingKeysAndHivesDoNotOpen) {
    EXPECT_FALSE(OpenKeyReadOnly(RegistryHive::CurrentUser, kKey)) << "no hive file yet";
    OpenKeyForWriting(RegistryHive::CurrentUser, kKey)->WriteString(u"TrubLib", u"x");
    EXPECT_FALSE(OpenKeyReadOnly(RegistryHive::LocalMachine, kKey)) << "hives are separate";
    EXPECT_FALSE(OpenKeyReadOnly(RegistryHive::CurrentUser, u"\\SoftWare\\Ravindo\\Other"));
    EXPECT_TRUE(OpenKeyReadOnly(RegistryHive::CurrentUser, u"SoftWare\\Ravindo")) << "parents exist";
    EXPECT_TRUE(OpenKeyReadOnly(RegistryHive::CurrentUser, u"\\SoftWare\\\\Ravindo\\Velta\\"));
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstCase) {
    OpenKeyForWriting(RegistryHive::CurrentUser, kKey)->WriteString(u"TrubLib", u"first");
    OpenKeyForWriting(RegistryHive::CurrentUser, u"\\Software\\RAVINDO\\velta\\UpdateBase")
        ->WriteString(u"Путь", u"x");
    auto key = OpenKeyForWriting(RegistryHive::CurrentUser, u"software\\ravindo\\VELTA");
    key->WriteString(u"TRUBLIB", u"second");
    EXPECT_EQ(key->ReadString(u"trublib"), u"second");
    EXPECT_EQ(OpenKeyReadOnly(RegistryHive::CurrentUser, kKey)->ReadString(u"TrubLib"), u"second");
    EXPECT_TRUE(OpenKeyReadOnly(RegistryHive::CurrentUser, u"SOFTWARE\\Ravindo\\Velta\\UPDATEBASE")
                    ->ValueExists(u"пУТЬ"));

    const std::string text = ReadWholeFile(UserFile());
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\SoftWare\\Ravindo\\Velta]\n\"TrubLib\"=\"second\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\SoftWare\\Ravindo\\Velta\\UpdateBase]"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("TRUBLIB"), std::string::npos);
}

TEST_F(RegistryTest, ReadsCheckTheValueType) {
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
    EXPECT_THROW(key->ReadString(u"Number"), RegistryError);
    EXPECT_THROW(key->ReadInteger(u"Text"), RegistryError);
    EXPECT_THROW(key->ReadString(u"Blob"), RegistryError);
    EXPECT_THROW(key->ReadInteger(u"Short"), RegistryError);
    EXPECT_THROW(key->ReadString(u"Missing"), RegistryError);
    EXPECT_THROW(key->WriteString(u"Text", u"2"), RegistryError) << "the key was opened read-only";

    // A write keeps every other value as it was, whatever its type.
    OpenKeyForWriting(RegistryHive::CurrentUser, kKey)->WriteString(u"Text", u"2");
    key = OpenKeyReadOnly(RegistryHive::CurrentUser, kKey);
    EXPECT_EQ(key->ReadString(u"Expand"), u"%U%\\x");
    EXPECT_EQ(key->ReadString(u"Text"), u"2");
    const std::string text = ReadWholeFile(UserFile());
    EXPECT_NE(text.find("\"Blob\"=hex:01,02,03\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Short\"=hex(4):01,00\n"), std::string::npos) << text;
}

TEST_F(RegistryTest, TextsTheQuotedFormCannotHoldRoundTrip) {
    const std::u16string texts[] = {u"line\r\nbreak", std::u16string(u"a\0b", 3), u"\U0001F600 wide",
                                    u"\xD800 lone"};
    auto key = OpenKeyForWriting(RegistryHive::CurrentUser, kKey);
    for (std::size_t i = 0; i < std::size(texts); ++i)
        key->WriteString(u"v" + std::u16string(1, static_cast<char16_t>(u'0' + i)), texts[i]);
    key = OpenKeyReadOnly(RegistryHive::CurrentUser, kKey);
    EXPECT_EQ(key->ReadString(u"v0"), texts[0]);
    EXPECT_EQ(key->ReadString(u"v1"), u"a") << "a string ends at its first NUL";
    EXPECT_EQ(key->ReadString(u"v2"), texts[2]);
    EXPECT_EQ(key->ReadString(u"v3"), texts[3]);
    EXPECT_THROW(key = OpenKeyForWriting(RegistryHive::CurrentUser, u"Bad\nKey"), RegistryError);
}

TEST_F(RegistryTest, DeleteValue) {
    auto key = OpenKeyForWriting(RegistryHive::CurrentUser, kKey);
    key->WriteString(u"Path_Object", u"x");
    key->WriteString(u"TrubLib", u"y");
    EXPECT_TRUE(key->DeleteValue(u"path_object"));
    EXPECT_FALSE(key->DeleteValue(u"Path_Object"));
    EXPECT_FALSE(key->ValueExists(u"Path_Object"));
    key = OpenKeyReadOnly(RegistryHive::CurrentUser, kKey);
    EXPECT_FALSE(key->ValueExists(u"Path_Object"));
    EXPECT_TRUE(key->ValueExists(u"TrubLib"));
}

TEST_F(RegistryTest, DamagedHiveIsReportedAndNeverRewritten) {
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
    };
    for (const std::string& text : damaged) {
        WriteUserFile(text);
        try {
            OpenKeyReadOnly(RegistryHive::CurrentUser, kKey);
            ADD_FAILURE() << "read accepted: " << text;
        } catch (const RegistryError& e) {
            EXPECT_NE(std::string(e.what()).find(UserFile().string()), std::string::npos) << e.what();
        }
        EXPECT_THROW(OpenKeyForWriting(RegistryHive::CurrentUser, kKey), RegistryError) << text;
        EXPECT_EQ(ReadWholeFile(UserFile()), text) << "a damaged hive is left as it is";
    }
}

TEST_F(RegistryTest, HandWrittenHivesAreAccepted) {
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

TEST_F(RegistryTest, UnwritableFolderRaisesAndNamesIt) {
    WriteFileSafely(temp.Path() / "plain", "a file, not a folder", Backup::None);
    env.Set("CATALIB_HKCU_DIR", (temp.Path() / "plain" / "user").c_str());
    try {
        OpenKeyForWriting(RegistryHive::CurrentUser, kKey);
        FAIL() << "expected RegistryError";
    } catch (const RegistryError& e) {
        EXPECT_NE(std::string(e.what()).find("plain"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(OpenKeyReadOnly(RegistryHive::CurrentUser, kKey));
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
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
            const std::u16string wide(name.begin(), name.end());
            ASSERT_TRUE(key->ValueExists(wide)) << name;
            EXPECT_EQ(key->ReadInteger(wide), static_cast<std::uint32_t>(i));
        }
}

} // namespace
