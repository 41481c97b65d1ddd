// The Windows backend over values written with the system's own call: data of any length and type,
// as another program may have left it.
#include "platform/registry.h"
#include "tests/platform/usersandbox.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <string>
#include <vector>

using namespace platform;

namespace {

// One value is written with its raw type and bytes, bypassing our backend, along with what
// ReadString must make of it. The name is also used to name the test instance.
struct RawValue {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
    const char16_t* text; // what ReadString gives; null when it raises
};

// UTF-16LE bytes of the text, with no NUL added. A NUL appears only when the text itself contains
// one.
std::vector<BYTE> Bytes(std::u16string_view text) {
    std::vector<BYTE> bytes;
    for (const char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    return bytes;
}

std::vector<BYTE> Plus(std::vector<BYTE> bytes, std::vector<BYTE> more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

// The odd byte count case shows how a trailing half unit is handled. Its data is "ab" plus byte
// 0x63, five bytes in all, and the read drops the last byte to give "ab". A single byte likewise
// gives "". Binary, multi-string and dword values raise.
const RawValue kStrings[] = {
    {"expandable, unexpanded", REG_EXPAND_SZ, Bytes(std::u16string(u"%USERPROFILE%\\x\0", 16)),
     u"%USERPROFILE%\\x"},
    {"without its closing NUL", REG_SZ, Bytes(u"abc"), u"abc"},
    {"odd byte count", REG_SZ, Plus(Bytes(u"ab"), {0x63}), u"ab"},
    {"a single byte", REG_SZ, {0x41}, u""},
    {"no data", REG_SZ, {}, u""},
    {"text after the NUL", REG_SZ, Bytes(std::u16string(u"a\0b", 3)), u"a"},
    {"binary", REG_BINARY, {0x41, 0}, nullptr},
    {"multi-string", REG_MULTI_SZ, Bytes(std::u16string(u"a\0\0", 3)), nullptr},
    {"integer", REG_DWORD, {1, 0, 0, 0}, nullptr},
};

class RegistryRawTest : public ::testing::TestWithParam<RawValue> {
protected:
    testenv::UserSandbox sandbox;
};

TEST_P(RegistryRawTest, StringsAreReadWithinTheirBytes) {
    const RawValue& value = GetParam();
    const std::u16string path = sandbox.ScratchKey();
    // Creates the scratch key, because RegSetKeyValueW below is handed the path relative to
    // HKEY_CURRENT_USER. The leading backslash is dropped for that call.
    OpenKeyForWriting(RegistryHive::CurrentUser, path);
    // wchar_t is 16 bits on Windows, so copying unit by unit keeps the path as it is.
    const std::wstring wide(path.begin() + 1, path.end());
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, wide.c_str(), L"v", value.type, value.data.data(),
                              static_cast<DWORD>(value.data.size())),
              ERROR_SUCCESS);
    const auto key = OpenKeyReadOnly(RegistryHive::CurrentUser, path);
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->ValueExists(u"v"));
    if (value.text)
        EXPECT_EQ(key->ReadString(u"v"), value.text);
    else
        EXPECT_THROW(key->ReadString(u"v"), RegistryError);
}

// Test names may hold only letters, digits and underscores. For example, "expandable, unexpanded"
// becomes "expandable__unexpanded".
INSTANTIATE_TEST_SUITE_P(Values, RegistryRawTest, ::testing::ValuesIn(kStrings), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// Only a REG_DWORD of exactly four bytes is read as an integer. Two or five bytes, a qword, and a
// big-endian dword all raise.
TEST(RegistryRaw, IntegersMustBeFourByteDwords) {
    testenv::UserSandbox sandbox;
    const std::u16string path = sandbox.ScratchKey();
    const std::wstring wide(path.begin() + 1, path.end());
    OpenKeyForWriting(RegistryHive::CurrentUser, path);
    const struct {
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> data;
    } values[] = {{L"short", REG_DWORD, {1, 0}},
                  {L"long", REG_DWORD, {1, 0, 0, 0, 0}},
                  {L"qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}},
                  {L"big-endian", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}}};
    for (const auto& value : values)
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, wide.c_str(), value.name, value.type, value.data.data(),
                                  static_cast<DWORD>(value.data.size())),
                  ERROR_SUCCESS);
    const auto key = OpenKeyReadOnly(RegistryHive::CurrentUser, path);
    for (const auto& value : values) {
        const std::wstring name = value.name;
        EXPECT_THROW(key->ReadInteger(std::u16string(name.begin(), name.end())), RegistryError);
    }
}

} // namespace
