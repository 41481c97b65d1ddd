/*
 * Checks IniFile against real files in a fresh temporary folder: a test puts bytes with Put, then
 * reads through the fixture's ini or writes through it and calls UpdateFile. Lookups ignore letter
 * case, Latin and Cyrillic, and take the first matching section and key. Writes stay in the
 * object, which serves its own values, until UpdateFile sends them to the file in one write; after
 * that, reads see the file again. Rewriting keeps each file's encoding (1251, UTF-8 with a byte
 * order mark, UTF-16 in either order) and its line ends. OfBytes works on bytes with no file, so
 * UpdateFile on it throws.
 */
#include "platform/inifile.h"

#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/numformat.h"
#include "tests/platform/testenv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace fs = std::filesystem;
using platform::IniFile;

namespace {

// 1251 bytes of a UTF-8 source text.
std::string Cp(std::string_view utf8) {
    // Keys and values pass to IniFile as 1251 bytes, so Cyrillic literals written in UTF-8 go
    // through this before they reach IniFile or an expected result.
    return platform::Utf8ToCp1251(utf8);
}

// Members initialize in declaration order, so dir exists before file is built from it, and ini is
// built on a path with no file yet; tests that Put afterwards still read the new bytes.
class IniFileTest : public ::testing::Test {
protected:
    // Backup::None leaves only the file itself in the folder, which IniWriteTest counts.
    void Put(std::string_view bytes) { platform::WriteFileSafely(file, bytes, platform::Backup::None); }
    std::string Bytes() const { return platform::ReadWholeFile(file); }

    testenv::TempFolder dir;
    fs::path file = dir.Path() / "table.csv.ini";
    IniFile ini{file};
};

struct ReadCase {
    const char* name;
    std::string content;
    std::string section, key;
    std::optional<std::string> value; // nothing: the default comes back
};

class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

// Each case runs both through the file and through OfBytes. ValueExists must agree with
// ReadString: a present key with an empty value exists and returns the empty text, not the
// default.
TEST_P(IniReadTest, FindsTheKey) {
    const ReadCase& c = GetParam();
    Put(c.content);
    EXPECT_EQ(ini.ValueExists(c.section, c.key), c.value.has_value());
    EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.value.value_or("dflt"));
    // The same bytes held in memory read alike.
    const IniFile held = IniFile::OfBytes(c.content);
    EXPECT_EQ(held.ValueExists(c.section, c.key), c.value.has_value());
    EXPECT_EQ(held.ReadString(c.section, c.key, "dflt"), c.value.value_or("dflt"));
}

// LatinCase shows blanks around key and value trimmed and CR LF accepted. BeforeAnySection shows
// keys above the first header belong to no section. FirstSectionWins shows a later header
// differing only in case is not merged, so its keys are unreachable. LoneCarriageReturns shows a
// bare CR ends no line. EmbeddedNul passes the length 10, so the NUL stays in both content and
// value.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadTest,
    ::testing::Values(
        ReadCase{"Plain", "[Maska]\nNameTip=3\n", "Maska", "NameTip", "3"},
        ReadCase{"LatinCase", "[MASKA]\r\nnametip = 3 \r\n", "maska", "NAMETIP", "3"},
        ReadCase{"CyrillicCase1251", Cp("[Маска]\nКлюч=Ёлка\n"), Cp("маска"), Cp("КЛЮЧ"), Cp("Ёлка")},
        ReadCase{"CyrillicCaseUtf8", "\xEF\xBB\xBF[Маска]\nКлюч=Ёлка\n", Cp("МАСКА"), Cp("ключ"), Cp("Ёлка")},
        ReadCase{"EmptyValueExists", "[Data]\nDefKwt=\n", "Data", "DefKwt", ""},
        ReadCase{"OtherSection", "[Data]\nKwt=1\n[Maska]\nNameTip=2\n", "Data", "NameTip", std::nullopt},
        ReadCase{"BeforeAnySection", "Kwt=1\n[Maska]\n", "Maska", "Kwt", std::nullopt},
        ReadCase{"FirstSectionWins", "[S]\na=1\n[s]\nb=2\n", "S", "b", std::nullopt},
        ReadCase{"FirstKeyWins", "[S]\na=1\nA=2\n", "S", "a", "1"},
        ReadCase{"ValueWithEquals", "[S]\na=b=c", "S", "a", "b=c"},
        ReadCase{"UnclosedSection", "[S\na=1", "S", "a", "1"},
        ReadCase{"LineWithoutEquals", "[S]\na\n", "S", "a", std::nullopt},
        ReadCase{"LoneCarriageReturns", "[S]\ra=1\r", "S", "a", std::nullopt},
        ReadCase{"EmbeddedNul", std::string("[S]\na=x\0y\n", 10), "S", "a", std::string("x\0y", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// A header with no keys below it still counts, and blanks inside and around the brackets are
// trimmed. A key line before any header names no section.
TEST_F(IniFileTest, ASectionExistsEvenWithoutKeys) {
    Put("key=1\n[Files]\ncount=2\n[file1]\n [ file2 ] \n");
    EXPECT_TRUE(ini.SectionExists("files"));
    EXPECT_TRUE(ini.SectionExists("FILE1"));
    EXPECT_TRUE(ini.SectionExists("file2"));
    EXPECT_FALSE(ini.SectionExists("file3"));
    EXPECT_FALSE(ini.SectionExists("key"));
}

// OfBytes has no path behind it: reads and writes work on the held bytes, but UpdateFile has
// nowhere to write.
TEST_F(IniFileTest, BytesHeldInMemoryAreNotWritten) {
    IniFile held = IniFile::OfBytes("[S]\na=1\n");
    EXPECT_EQ(held.ReadInteger("S", "a", 0), 1);
    held.WriteString("S", "a", "2");
    EXPECT_THROW(held.UpdateFile(), platform::FileError);
}

TEST_F(IniFileTest, MissingFileGivesDefaults) {
    EXPECT_FALSE(ini.SectionExists("S"));
    EXPECT_FALSE(ini.ValueExists("S", "a"));
    EXPECT_EQ(ini.ReadString("S", "a", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("S", "a", 7), 7);
    EXPECT_TRUE(ini.ReadBool("S", "a", true));
    EXPECT_EQ(ini.ReadFloat("S", "a", 1.5), 1.5);
    EXPECT_FALSE(fs::exists(file)) << "reading creates nothing";
}

// ReadInteger takes decimal, 0x hexadecimal and surrounding blanks. Plain text, an empty value, a
// $ prefix, and 99999999999, which exceeds the int32 maximum of 2147483647, all give the default
// 9.
TEST_F(IniFileTest, IntegersAndSwitches) {
    Put("[S]\ndec=-42\nhex=0x1F\nspaced=  12  "
        "\nword=abc\nempty=\nbig=99999999999\nyes=yes\nzero=0\nfive=5\ndollar=$1F\n");
    const std::pair<const char*, std::int32_t> cases[] = {{"dec", -42},   {"hex", 31},  {"spaced", 12},
                                                          {"word", 9},    {"empty", 9}, {"big", 9},
                                                          {"missing", 9}, {"zero", 0},  {"dollar", 9}};
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(ini.ReadInteger("S", key, 9), expected) << key;
    // ReadBool goes through the number: yes is no number, so the default comes back either way; 0
    // is false and any other number, such as 5, is true.
    EXPECT_TRUE(ini.ReadBool("S", "yes", true));
    EXPECT_FALSE(ini.ReadBool("S", "yes", false));
    EXPECT_FALSE(ini.ReadBool("S", "zero", true));
    EXPECT_TRUE(ini.ReadBool("S", "five", false));
}

// The separator is process-wide, so it is put back at the end. 1/3 is written with fifteen
// significant digits and reads back as 0.333333333333333, not as 1/3.
TEST_F(IniFileTest, FloatsFollowTheSeparatorInForce) {
    char saved = platform::DecimalSeparator();
    platform::SetDecimalSeparator(',');
    ini.WriteFloat("Data", "a", 2.5);
    ini.WriteFloat("Data", "b", 1.0 / 3);
    ini.UpdateFile();
    EXPECT_EQ(ini.ReadString("Data", "a", ""), "2,5");
    EXPECT_EQ(ini.ReadFloat("Data", "b", 0), 0.333333333333333);
    platform::SetDecimalSeparator('.');
    EXPECT_EQ(ini.ReadFloat("Data", "a", -1), -1) << "a comma is no separator now";
    platform::SetDecimalSeparator(saved);
}

struct WriteCase {
    const char* name;
    std::optional<std::string> before; // nothing: no file yet
    std::string section, key, value;
    std::string after;
    const char* heldAs = nullptr; // the spelling the folder holds the file under; none: as named
};

class IniWriteTest : public IniFileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniWriteTest, ChangesOnlyTheKey) {
    const WriteCase& c = GetParam();
    // With heldAs, the file already sits on disk under another letter case, and the write must
    // land in that file, not beside it.
    const fs::path held = c.heldAs ? dir.Path() / c.heldAs : file;
    if (c.before) platform::WriteFileSafely(held, *c.before, platform::Backup::None);
    ini.WriteString(c.section, c.key, c.value);
    ini.UpdateFile();
    EXPECT_EQ(platform::ReadWholeFile(held), c.after);
    // Exactly one entry may remain in the folder: no second spelling of the file and no backup or
    // temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    // WriteString turns each CR and each LF into a blank, so a CR LF b reads back as a, two
    // blanks, b.
    std::string readBack = c.value;
    std::replace(readBack.begin(), readBack.end(), '\r', ' ');
    std::replace(readBack.begin(), readBack.end(), '\n', ' ');
    EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), readBack);
}

// A replaced key keeps its spelling from the file but loses its blanks, and the rest of the file
// is untouched, including a missing final line end. A new key goes after the section's last key,
// ahead of blank lines. An unterminated last line first gets the file's own line end. A new file
// is UTF-8 without a byte order mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteTest,
    ::testing::Values(WriteCase{"NewFile", std::nullopt, "Maska", "NameTip", "3", "[Maska]\nNameTip=3\n"},
                      WriteCase{"ReplaceKeepsTheRest",
                                "; note\r\n[Maska]\r\n  nametip = 1 \r\nKwt=2\r\n\r\n[Other]\r\nx=y", "MASKA",
                                "NameTip", "5",
                                "; note\r\n[Maska]\r\nnametip=5\r\nKwt=2\r\n\r\n[Other]\r\nx=y"},
                      WriteCase{"AddKeyAfterLastLineOfSection", "[Maska]\nKwt=2\n\n[Data]\nPostav=A\n",
                                "Maska", "Litr", "8", "[Maska]\nKwt=2\nLitr=8\n\n[Data]\nPostav=A\n"},
                      WriteCase{"AddKeyToLastSectionWithoutLineEnd", "[Data]\nPostav=A", "Data", "Adress",
                                "B", "[Data]\nPostav=A\nAdress=B\n"},
                      WriteCase{"AddSection", "[Maska]\r\nKwt=2", "Data", "IsKwt", "1",
                                "[Maska]\r\nKwt=2\r\n[Data]\r\nIsKwt=1\r\n"},
                      WriteCase{"LineBreaksBecomeBlanks", std::nullopt, "Data", "Koment", "a\r\nb\nc",
                                "[Data]\nKoment=a  b c\n"},
                      WriteCase{"CyrillicIntoNewFileIsUtf8", std::nullopt, "Data", "Postav", Cp("Поставщик"),
                                "[Data]\nPostav=Поставщик\n"},
                      WriteCase{"CyrillicIntoUtf8File", "\xEF\xBB\xBF[Data]\nPostav=Старый\n", "Data",
                                "Postav", Cp("Новый"), "\xEF\xBB\xBF[Data]\nPostav=Новый\n"},
                      WriteCase{"CyrillicInto1251FileStays1251", Cp("[Data]\nKoment=Старый\n"), "Data",
                                "Postav", Cp("Новый"), Cp("[Data]\nKoment=Старый\nPostav=Новый\n")},
                      WriteCase{"FileInAnotherCase", "; note\n[Maska]\nKwt=2\n", "Maska", "Litr", "8",
                                "; note\n[Maska]\nKwt=2\nLitr=8\n", "TABLE.CSV.INI"}),
    [](const auto& info) { return std::string(info.param.name); });

// The values written reach the file together, in one write: until then the file is as it was, and
// the object reads its own values.
TEST_F(IniFileTest, WritesReachTheFileTogether) {
    Put("[S]\na=1\n");
    ini.WriteString("S", "a", "2");
    ini.WriteInteger("S", "b", 3);
    // Both writes are held in the object: reads give 2 and 3 while the bytes on disk are still
    // those put.
    EXPECT_EQ(ini.ReadInteger("S", "a", 0), 2);
    EXPECT_EQ(ini.ReadInteger("S", "b", 0), 3);
    EXPECT_EQ(Bytes(), "[S]\na=1\n");
    ini.UpdateFile();
    EXPECT_EQ(Bytes(), "[S]\na=2\nb=3\n");
    Put("[S]\na=5\n");
    EXPECT_EQ(ini.ReadInteger("S", "a", 0), 5) << "once written, reads read the file again";
}

// As the profile functions do: a file with a UTF-16 byte order mark is read and written in UTF-16.
TEST_F(IniFileTest, Utf16FilesStayUtf16) {
    using platform::Utf16FileBytes;
    // Both byte orders run on the same path, and SCOPED_TRACE tags failures with the order's
    // number. Reads hand back 1251 bytes and writes take them, while the file keeps its mark, byte
    // order and CR LF line ends.
    for (const auto order : {platform::Utf16Order::LittleEndian, platform::Utf16Order::BigEndian}) {
        SCOPED_TRACE(static_cast<int>(order));
        Put(Utf16FileBytes(u"; заметка\r\n[Maska]\r\nNameTip=3\r\n[Data]\r\nPostav=Завод\r\n", order));
        EXPECT_EQ(ini.ReadInteger("maska", "nametip", 1), 3);
        EXPECT_EQ(ini.ReadString("Data", "Postav", ""), Cp("Завод"));
        ini.WriteString("Data", "Postav", Cp("Новый"));
        ini.WriteInteger("Maska", "Kwt", 2);
        ini.UpdateFile();
        EXPECT_EQ(Bytes(), Utf16FileBytes(u"; заметка\r\n[Maska]\r\nNameTip=3\r\nKwt=2\r\n[Data]\r\n"
                                          u"Postav=Новый\r\n",
                                          order));
    }
}

// Folder and file names are u8 literals with Cyrillic letters. A second IniFile on the same path
// must read what the first wrote.
TEST_F(IniFileTest, CyrillicFoldersHoldTheFile) {
    const fs::path folder = dir.Path() / u8"Таблицы «Ravindo»";
    fs::create_directory(folder);
    IniFile written(folder / u8"Радиаторы.csv.ini");
    written.WriteString("Maska", "NameTip", Cp("Тип"));
    written.UpdateFile();
    EXPECT_EQ(IniFile(folder / u8"Радиаторы.csv.ini").ReadString("Maska", "NameTip", ""), Cp("Тип"));
    EXPECT_TRUE(fs::is_regular_file(folder / u8"Радиаторы.csv.ini"));
}

// The parent folder does not exist, so the write must fail, and the FileError text must contain
// x.ini.
TEST_F(IniFileTest, UnwritableFileRaisesNamingIt) {
    IniFile bad(dir.Path() / "missing-folder" / "x.ini");
    try {
        bad.WriteInteger("S", "a", 1);
        bad.UpdateFile();
        FAIL() << "no error";
    } catch (const platform::FileError& error) {
        EXPECT_NE(std::string(error.what()).find("x.ini"), std::string::npos) << error.what();
    }
}

} // namespace
