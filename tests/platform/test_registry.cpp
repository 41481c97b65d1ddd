// The registry as every backend must behave, in a key of the test's own.
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/platform/usersandbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

using namespace platform;

namespace {

// Every test gets its own scratch key in the current-user hive. Write opens it, creating it if
// needed. Read opens it read-only and yields null while the key does not exist.
class RegistryTest : public ::testing::Test {
protected:
    std::unique_ptr<RegistryKey> Write() const { return OpenKeyForWriting(RegistryHive::CurrentUser, key); }
    std::unique_ptr<RegistryKey> Read() const { return OpenKeyReadOnly(RegistryHive::CurrentUser, key); }

    testenv::UserSandbox sandbox;
    // Initialised after sandbox because members are built in declaration order and this one calls
    // into sandbox.
    const std::u16string key = sandbox.ScratchKey();
};

// The writing key lives in its own scope, so it is destroyed before the read-only key opens.
// 0xFFFFFFFF checks the top of the unsigned 32-bit range. "Empty" checks that a value with empty
// text still exists.
TEST_F(RegistryTest, WrittenValuesReadBack) {
    {
        auto written = Write();
        written->WriteString(u"PriborLibName", u"C:\\Документы\\\"Pribor\".libx");
        written->WriteInteger(u"ChckProxi", 10);
        written->WriteInteger(u"Max", 0xFFFFFFFFu);
        written->WriteString(u"Empty", u"");
        EXPECT_EQ(written->ReadInteger(u"ChckProxi"), 10u) << "a written key reads its own writes";
    }
    auto read = Read();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ReadString(u"PriborLibName"), u"C:\\Документы\\\"Pribor\".libx");
    EXPECT_EQ(read->ReadInteger(u"ChckProxi"), 10u);
    EXPECT_EQ(read->ReadInteger(u"Max"), 0xFFFFFFFFu);
    EXPECT_TRUE(read->ValueExists(u"Empty"));
    EXPECT_EQ(read->ReadString(u"Empty"), u"");
    EXPECT_FALSE(read->ValueExists(u"TrubLib"));
}

// The first Read happens before any write, so a missing key gives null rather than raising. The
// later checks show three things. A value written under one hive is invisible from the other. A
// subkey that was never written does not open. The leading backslash and a trailing backslash are
// both optional.
TEST_F(RegistryTest, MissingKeysDoNotOpenAndHivesAreSeparate) {
    EXPECT_FALSE(Read());
    Write()->WriteString(u"TrubLib", u"x");
    EXPECT_FALSE(OpenKeyReadOnly(RegistryHive::LocalMachine, key)) << "written under the user only";
    EXPECT_FALSE(OpenKeyReadOnly(RegistryHive::CurrentUser, key + u"\\Other"));
    EXPECT_TRUE(OpenKeyReadOnly(RegistryHive::CurrentUser, key.substr(1)))
        << "the leading backslash is optional";
    EXPECT_TRUE(OpenKeyReadOnly(RegistryHive::CurrentUser, key + u"\\"));

    OpenKeyForWriting(RegistryHive::LocalMachine, key)->WriteString(u"TrubLib", u"machine");
    EXPECT_EQ(OpenKeyReadOnly(RegistryHive::LocalMachine, key)->ReadString(u"TrubLib"), u"machine");
    EXPECT_EQ(Read()->ReadString(u"TrubLib"), u"x");
}

// Only ASCII letters are upper-cased for the key path: 'a' (0x61) minus 0x20 is 'A' (0x41). The
// Cyrillic value names then check that matching ignores case beyond ASCII too, including the pair
// Ґ and ґ.
TEST_F(RegistryTest, NamesIgnoreCase) {
    Write()->WriteString(u"TrubLib", u"first");
    auto update = OpenKeyForWriting(RegistryHive::CurrentUser, key + u"\\UpdateBase");
    update->WriteString(u"Путь", u"x");
    update->WriteString(u"Ґрунт", u"y");
    std::u16string upper = key;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c -= 0x20;
    // Opening the key by its upper-case path reaches the same key. The write to TRUBLIB therefore
    // replaces TrubLib rather than adding a second value.
    auto written = OpenKeyForWriting(RegistryHive::CurrentUser, upper);
    written->WriteString(u"TRUBLIB", u"second");
    EXPECT_EQ(written->ReadString(u"trublib"), u"second");
    EXPECT_EQ(Read()->ReadString(u"TrubLib"), u"second");
    auto lower = OpenKeyReadOnly(RegistryHive::CurrentUser, upper + u"\\updatebase");
    EXPECT_TRUE(lower->ValueExists(u"пУТЬ"));
    EXPECT_EQ(lower->ReadString(u"ґРУНТ"), u"y");
}

// Values are written as one type and read as the other, or read while missing, or changed through
// a read-only key. Each must raise a RegistryError whose message names the full value path.
TEST_F(RegistryTest, ReadsCheckTheValueTypeAndNameTheValue) {
    auto written = Write();
    written->WriteInteger(u"Number", 1);
    written->WriteString(u"Text", u"1");
    auto read = Read();
    const std::string value = "HKEY_CURRENT_USER" + platform::Utf16ToUtf8(key) + "\\";
    // Each message begins with the text given; the cause of a refused write is the backend's own.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { read->ReadString(u"Number"); },
         "Параметр реестра не является строкой: " + value + "Number (тип 4, 4 байт)"},
        {[&] { read->ReadInteger(u"Text"); },
         "Параметр реестра не является 32-битным числом: " + value + "Text (тип 1, 4 байт)"},
        {[&] { read->ReadString(u"Missing"); }, "Отсутствует параметр реестра: " + value + "Missing"},
        {[&] { read->ReadInteger(u""); }, "Отсутствует параметр реестра: " + value + "(По умолчанию)"},
        {[&] { read->WriteString(u"Text", u"2"); },
         "Не удалось записать параметр реестра: " + value + "Text ("},
        {[&] { read->DeleteValue(u"Text"); }, "Не удалось удалить параметр реестра: " + value + "Text ("},
    };
    // A call that returns instead of throwing is a failure. A throwing call passes when the
    // message starts with the expected prefix.
    for (const auto& [call, message] : cases) {
        try {
            call();
            ADD_FAILURE() << "expected: " << message;
        } catch (const RegistryError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, message.size()), message) << e.what();
        }
    }
    // The refused write through the read-only key left the stored text unchanged.
    EXPECT_EQ(Read()->ReadString(u"Text"), u"1");

    written->WriteString(u"Number", u"now a text");
    EXPECT_EQ(Read()->ReadString(u"Number"), u"now a text") << "a write replaces a value of another type";
}

// The texts cover CR/LF, a surrogate pair, a lone surrogate, a tab, and 70000 units, which is more
// than a 16-bit length can count. The names v0 to v4 are made by adding the index to '0'. The
// "nul" value checks that stored text ends at the first NUL.
TEST_F(RegistryTest, AnyTextRoundTripsUpToItsFirstNul) {
    const std::u16string texts[] = {u"line\r\nbreak", u"\U0001F600 wide", u"\xD800 lone", u"Ё\tй",
                                    std::u16string(70000, u'ж')};
    auto written = Write();
    for (std::size_t i = 0; i < std::size(texts); ++i)
        written->WriteString(u"v" + std::u16string(1, static_cast<char16_t>(u'0' + i)), texts[i]);
    written->WriteString(u"nul", std::u16string(u"a\0b", 3));
    auto read = Read();
    for (std::size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(read->ReadString(u"v" + std::u16string(1, static_cast<char16_t>(u'0' + i))), texts[i]) << i;
    EXPECT_EQ(read->ReadString(u"nul"), u"a");
}

// DeleteValue finds the name regardless of case. It returns true when it removed something and
// false when the value was already gone. Deleting one value leaves the others in place.
TEST_F(RegistryTest, DeleteValue) {
    auto written = Write();
    written->WriteString(u"Path_Object", u"x");
    written->WriteString(u"TrubLib", u"y");
    EXPECT_TRUE(written->DeleteValue(u"path_object"));
    EXPECT_FALSE(written->DeleteValue(u"Path_Object"));
    EXPECT_FALSE(written->ValueExists(u"Path_Object"));
    auto read = Read();
    EXPECT_FALSE(read->ValueExists(u"Path_Object"));
    EXPECT_TRUE(read->ValueExists(u"TrubLib"));
}

} // namespace
