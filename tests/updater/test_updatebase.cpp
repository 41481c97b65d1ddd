/*
 * Tests how TUpDateBase resolves three library paths from registry values under one key in the
 * current-user and local-machine hives, and falls back to defaults under a sandboxed user root.
 * The fixture writes registry values and creates files from paths in a "{root}"/"{tmp}" notation,
 * and expands expected paths the same way. A table of cases drives the three getters. Separate
 * tests check what a read creates, what the setters write, and that a value of the wrong type
 * throws.
 */
#include "updater/updatebase.h"

#include "platform/ansipath.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "tests/platform/usersandbox.h"
#include "tests/updater/updatertest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::RegistryHive;
using updater::TUpDateBase;

namespace {

// Every test writes and reads its registry values under this key, in whichever hive the case
// names.
constexpr std::u16string_view kKey = u"\\SoftWare\\Ravindo\\Velta";
constexpr RegistryHive HKCU = RegistryHive::CurrentUser;
constexpr RegistryHive HKLM = RegistryHive::LocalMachine;

class UpDateBaseTest : public ::testing::Test {
protected:
    // Default paths the lookup falls back to lie under Root()/Velta/Base.
    fs::path Root() const { return sandbox.Documents() / "Ravindo"; }

    // The ANSI path: "{root}" stands for the user root, "{tmp}" for the temporary folder.
    std::string Expand(std::string text) const {
        // Separators are swapped before the tokens are substituted, so the substituted root and
        // temp paths keep the spelling PathToAnsi gives them. For example, "{tmp}/u.lib" first
        // gets its '/' replaced and only then gets its {tmp}.
        std::replace(text.begin(), text.end(), '/', static_cast<char>(fs::path::preferred_separator));
        // Only the first occurrence of each token is replaced. An empty path passes through
        // unchanged, which the "HKCU TrubLib empty" case relies on to expect "".
        for (const auto& [token, value] : {std::pair<std::string, fs::path>{"{root}", Root()},
                                           std::pair<std::string, fs::path>{"{tmp}", sandbox.Temp()}})
            if (const auto at = text.find(token); at != std::string::npos)
                text.replace(at, token.size(), platform::PathToAnsi(value));
        return text;
    }

    void SetValue(RegistryHive hive, std::u16string_view name, const std::string& path) const {
        platform::OpenKeyForWriting(hive, kKey)->WriteString(name, platform::AnsiToUtf16(Expand(path)));
    }

    // Parent folders are created first, so "{tmp}/folder/x" leaves "folder" as a directory that
    // the "a folder is no file" case points a registry value at.
    void MakeFile(const std::string& path) const {
        const fs::path file = platform::AnsiToPath(Expand(path));
        fs::create_directories(file.parent_path());
        platform::WriteFileSafely(file, "x", platform::Backup::None);
    }

    // Members are built in declaration order, so the sandbox exists before base is constructed and
    // outlives it.
    testenv::UserSandbox sandbox;
    TUpDateBase base;
};

struct RegistryValue {
    RegistryHive hive;
    std::u16string_view name;
    const char* path;
};

// Each case lists the registry values to set and the files to create, plus the three paths the
// getters are expected to return, all in the unexpanded notation.
struct LookupCase {
    const char* name;
    std::vector<RegistryValue> values;
    std::vector<const char*> files;
    const char* priborLib;
    const char* priborLibX;
    const char* trubLib;
};

// The expected results show the rules: a value is taken only when it names an existing regular
// file; HKCU is tried before HKLM; otherwise the default is used whether or not it exists. The one
// exception is an HKCU TrubLib, which is returned as is, even when its file is missing or the
// value is empty. An HKLM TrubLib is ignored. A file whose name differs only in letter case counts
// as a match, and the registry's spelling is what gets returned.
const LookupCase kLookupCases[] = {
    {"nothing anywhere", {}, {}, "{root}/Velta/Base/Pribor.lib", "{root}/Velta/Base/Pribor.libx",
     "{root}/Velta/Base/Trub.lib"},
    {"HKCU names a missing file, HKLM an existing one",
     {{HKCU, u"PriborLibName", "{tmp}/u.libx"}, {HKLM, u"PriborLibName", "{tmp}/m.libx"}},
     {"{tmp}/m.libx"},
     "{root}/Velta/Base/Pribor.lib",
     "{tmp}/m.libx",
     "{root}/Velta/Base/Trub.lib"},
    {"HKCU names a missing file, HKLM nothing: the default, existing or not",
     {{HKCU, u"PriborLibName", "{tmp}/u.libx"}, {HKCU, u"PriborLib", "{tmp}/u.lib"}},
     {"{root}/Velta/Base/Pribor.lib"},
     "{root}/Velta/Base/Pribor.lib",
     "{root}/Velta/Base/Pribor.libx",
     "{root}/Velta/Base/Trub.lib"},
    {"HKCU before HKLM when both name files",
     {{HKCU, u"PriborLib", "{tmp}/u.lib"}, {HKLM, u"PriborLib", "{tmp}/m.lib"}},
     {"{tmp}/u.lib", "{tmp}/m.lib"},
     "{tmp}/u.lib",
     "{root}/Velta/Base/Pribor.libx",
     "{root}/Velta/Base/Trub.lib"},
    {"HKLM PriborLib is read, unlike the library",
     {{HKLM, u"PriborLib", "{tmp}/m.lib"}},
     {"{tmp}/m.lib"},
     "{tmp}/m.lib",
     "{root}/Velta/Base/Pribor.libx",
     "{root}/Velta/Base/Trub.lib"},
    {"a folder is no file", {{HKCU, u"PriborLib", "{tmp}/folder"}}, {"{tmp}/folder/x"},
     "{root}/Velta/Base/Pribor.lib", "{root}/Velta/Base/Pribor.libx", "{root}/Velta/Base/Trub.lib"},
    {"HKCU TrubLib naming a missing file is kept", {{HKCU, u"TrubLib", "{tmp}/missing.lib"}}, {},
     "{root}/Velta/Base/Pribor.lib", "{root}/Velta/Base/Pribor.libx", "{tmp}/missing.lib"},
    {"HKCU TrubLib empty", {{HKCU, u"TrubLib", ""}}, {}, "{root}/Velta/Base/Pribor.lib",
     "{root}/Velta/Base/Pribor.libx", ""},
    {"only HKLM holds TrubLib", {{HKLM, u"TrubLib", "{tmp}/m.lib"}}, {"{tmp}/m.lib"},
     "{root}/Velta/Base/Pribor.lib", "{root}/Velta/Base/Pribor.libx", "{root}/Velta/Base/Trub.lib"},
    {"a file the folder holds in another case is the file named",
     {{HKCU, u"PriborLibName", "{tmp}/u.libx"}, {HKLM, u"PriborLibName", "{tmp}/m.libx"}},
     {"{tmp}/U.LIBX", "{tmp}/m.libx"},
     "{root}/Velta/Base/Pribor.lib",
     "{tmp}/u.libx",
     "{root}/Velta/Base/Trub.lib"},
};

class UpDateBaseLookup : public UpDateBaseTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(UpDateBaseLookup, FindsTheThreeLocations) {
    const LookupCase& c = GetParam();
    // Registry values are written before the files are made, and the getters are only called after
    // both.
    for (const auto& value : c.values) SetValue(value.hive, value.name, value.path);
    for (const char* file : c.files) MakeFile(file);
    EXPECT_EQ(base.PathPriborLib(), Expand(c.priborLib));
    EXPECT_EQ(base.PathPriborLibX(), Expand(c.priborLibX));
    EXPECT_EQ(base.PathTrubLib(), Expand(c.trubLib));
}

INSTANTIATE_TEST_SUITE_P(Cases, UpDateBaseLookup, ::testing::ValuesIn(kLookupCases), testenv::CaseName());

TEST_F(UpDateBaseTest, ReadsCreateTheUserRootAndOnlyThePipeLookupTheKey) {
    // The key must be absent at the start, so that finding it later proves it was created by the
    // TrubLib read.
    ASSERT_FALSE(platform::OpenKeyReadOnly(HKCU, kKey));
    (void)base.PathPriborLib();
    EXPECT_TRUE(fs::is_directory(Root()));
    EXPECT_FALSE(fs::exists(Root() / "Velta"));
    EXPECT_FALSE(platform::OpenKeyReadOnly(HKCU, kKey));
    (void)base.PathTrubLib();
    EXPECT_TRUE(platform::OpenKeyReadOnly(HKCU, kKey));
    EXPECT_FALSE(fs::exists(Root() / "Velta"));
}

TEST_F(UpDateBaseTest, AssignmentsWriteTheCurrentUserAndReadBackByTheLookup) {
    SetValue(HKLM, u"PriborLibName", "{tmp}/m.libx");
    MakeFile("{tmp}/m.libx");
    MakeFile("{tmp}/new.lib");
    base.SetPathPriborLib(Expand("{tmp}/new.lib"));
    base.SetPathPriborLibX(Expand("{tmp}/missing.libx"));
    base.SetPathTrubLib(Expand("{tmp}/missing.lib"));
    const auto key = platform::OpenKeyReadOnly(HKCU, kKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadString(u"PriborLib"), platform::AnsiToUtf16(Expand("{tmp}/new.lib")));
    EXPECT_EQ(key->ReadString(u"PriborLibName"), platform::AnsiToUtf16(Expand("{tmp}/missing.libx")));
    EXPECT_EQ(base.PathPriborLib(), Expand("{tmp}/new.lib"));
    EXPECT_EQ(base.PathPriborLibX(), Expand("{tmp}/m.libx"));
    EXPECT_EQ(base.PathTrubLib(), Expand("{tmp}/missing.lib"));
}

// Integer values stored under the names the getters read make both getters throw RegistryError
// rather than fall back to a default.
TEST_F(UpDateBaseTest, AValueOfAnotherTypeRaises) {
    platform::OpenKeyForWriting(HKCU, kKey)->WriteInteger(u"PriborLib", 1);
    platform::OpenKeyForWriting(HKCU, kKey)->WriteInteger(u"TrubLib", 1);
    EXPECT_THROW((void)base.PathPriborLib(), platform::RegistryError);
    EXPECT_THROW((void)base.PathTrubLib(), platform::RegistryError);
}

} // namespace
