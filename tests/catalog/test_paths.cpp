/*
 * Checks how TPaths chooses the texts of PribLib and TrubLib from values under one registry key in
 * the user and machine hives and from files in a sandboxed user folder, and what it writes back. A
 * table of cases drives one parameterized test: each case writes registry values and creates
 * files, then a fresh process-wide object is asked for both paths, and the Base folder must stay
 * as it was. Further tests cover when the user folder appears, that one object reads the registry
 * only once, what a release writes after SetPribLib, and paths beyond ASCII. The fixture frees the
 * object after each test, so the next GetInstance reads again.
 */
#include "catalog/paths.h"
#include "platform/ansipath.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "tests/platform/usersandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace catalog;
using platform::RegistryHive;

namespace {

constexpr std::u16string_view kKey = u"\\SoftWare\\Ravindo\\Velta";
constexpr RegistryHive HKCU = RegistryHive::CurrentUser;
constexpr RegistryHive HKLM = RegistryHive::LocalMachine;

class PathsTest : public ::testing::Test {
protected:
    // Freeing the process-wide object makes the next GetInstance read the registry afresh; the
    // release is also when an assigned PribLib is written back.
    ~PathsTest() override { TPaths::FreeInstance(); }

    // The Base folder under this one is where the default catalog files are looked for.
    fs::path UserFolder() const { return sandbox.Documents() / "Ravindo" / "Velta"; }

    // The ANSI path: "{base}" stands for the user folder's Base, "{tmp}" for the temporary folder,
    // '/' for the system's separator.
    std::string Expand(std::string text) const {
        // Slashes become the native separator before the tokens are replaced, so the inserted
        // sandbox paths are not altered.
        std::replace(text.begin(), text.end(), '/', static_cast<char>(fs::path::preferred_separator));
        // Each token is replaced at its first occurrence only, which is enough since a case uses
        // each token once; on Windows "{tmp}/m.lib" becomes the temporary folder, a backslash and
        // m.lib.
        for (const auto& [token, value] : {std::pair<std::string, fs::path>{"{base}", UserFolder() / "Base"},
                                           std::pair<std::string, fs::path>{"{tmp}", sandbox.Temp()}})
            if (const auto at = text.find(token); at != std::string::npos)
                text.replace(at, token.size(), platform::PathToAnsi(value));
        return text;
    }

    // Registry values are the UTF-16 form of the expanded ANSI text, the same conversion the
    // expected texts go through.
    std::u16string Utf16(const std::string& path) const { return platform::AnsiToUtf16(Expand(path)); }

    void SetValue(RegistryHive hive, std::u16string_view name, const std::string& path) const {
        platform::OpenKeyForWriting(hive, kKey)->WriteString(name, Utf16(path));
    }

    std::u16string ReadValue(RegistryHive hive, std::u16string_view name) const {
        const auto key = platform::OpenKeyReadOnly(hive, kKey);
        return key && key->ValueExists(name) ? key->ReadString(name) : u"<none>";
    }

    void MakeFile(const std::string& path) const {
        // Parent folders are made first, so a case can put a file under Base or inside a
        // subfolder; the content only makes the file exist.
        const fs::path file = platform::AnsiToPath(Expand(path));
        fs::create_directories(file.parent_path());
        platform::WriteFileSafely(file, "x", platform::Backup::None);
    }

    testenv::UserSandbox sandbox;
};

struct RegistryValue {
    RegistryHive hive;
    std::u16string_view name;
    const char* path;
};

// One lookup case: registry values to set, files to create and the expected PribLib and TrubLib
// texts, all in the token form of Expand; name becomes the test name.
struct LookupCase {
    const char* name;
    std::vector<RegistryValue> values;
    std::vector<const char*> files;
    const char* pribLib;
    const char* trubLib;
};

// Together the cases fix the lookup. A non-empty PriborLibName or TrubLib is kept, HKCU before
// HKLM, even when no such file exists, and an empty one gives way to the next candidate; HKCU
// PriborLib comes after PriborLibName and HKLM PriborLib is never read. TrubLibName, HKCU then
// HKLM, is passed over unless a file of that name, in any letter case, exists or when it names a
// folder. Last come the Base defaults, .libx when it exists and .lib otherwise.
const LookupCase kLookupCases[] = {
    {"nothing anywhere", {}, {}, "{base}/Pribor.lib", "{base}/Trub.lib"},
    {"HKCU names a missing file: kept without a search",
     {{HKCU, u"PriborLibName", "{tmp}/missing.libx"}, {HKCU, u"TrubLib", "{tmp}/missing.lib"}},
     {"{base}/Pribor.libx", "{base}/Trub.libx"},
     "{tmp}/missing.libx",
     "{tmp}/missing.lib"},
    {"empty HKCU value gives way to HKLM",
     {{HKCU, u"PriborLibName", ""},
      {HKLM, u"PriborLibName", "{tmp}/m.libx"},
      {HKCU, u"TrubLib", ""},
      {HKLM, u"TrubLib", "{tmp}/m.lib"}},
     {},
     "{tmp}/m.libx",
     "{tmp}/m.lib"},
    {"HKCU before HKLM",
     {{HKCU, u"PriborLibName", "{tmp}/u.libx"},
      {HKLM, u"PriborLibName", "{tmp}/m.libx"},
      {HKCU, u"TrubLib", "{tmp}/u.lib"},
      {HKLM, u"TrubLib", "{tmp}/m.lib"}},
     {},
     "{tmp}/u.libx",
     "{tmp}/u.lib"},
    {"HKLM PriborLib is never read",
     {{HKLM, u"PriborLib", "{tmp}/m.lib"}},
     {"{tmp}/m.lib"},
     "{base}/Pribor.lib",
     "{base}/Trub.lib"},
    {"HKLM PriborLib is never read, the libx default exists",
     {{HKLM, u"PriborLib", "{tmp}/m.lib"}},
     {"{tmp}/m.lib", "{base}/Pribor.libx"},
     "{base}/Pribor.libx",
     "{base}/Trub.lib"},
    {"HKCU PriborLib is the third candidate",
     {{HKCU, u"PriborLibName", ""}, {HKCU, u"PriborLib", "{tmp}/u.lib"}},
     {"{tmp}/u.lib", "{base}/Pribor.libx"},
     "{tmp}/u.lib",
     "{base}/Trub.lib"},
    {"only HKCU TrubLibName names a file",
     {{HKCU, u"TrubLibName", "{tmp}/t.lib"}},
     {"{tmp}/t.lib"},
     "{base}/Pribor.lib",
     "{tmp}/t.lib"},
    {"candidates naming no file are passed over",
     {{HKCU, u"TrubLibName", "{tmp}/missing.lib"},
      {HKLM, u"TrubLibName", "{tmp}/folder"},
      {HKCU, u"TrubLib", ""},
      {HKLM, u"TrubLib", ""},
      {HKCU, u"PriborLibName", ""},
      {HKLM, u"PriborLibName", ""}},
     {"{tmp}/folder/inside", "{base}/Trub.libx", "{base}/Trub.lib"},
     "{base}/Pribor.lib",
     "{base}/Trub.libx"},
    {"HKCU TrubLibName before HKLM TrubLibName",
     {{HKCU, u"TrubLibName", "{tmp}/u.lib"}, {HKLM, u"TrubLibName", "{tmp}/m.lib"}},
     {"{tmp}/u.lib", "{tmp}/m.lib"},
     "{base}/Pribor.lib",
     "{tmp}/u.lib"},
    {"HKLM TrubLibName before the defaults",
     {{HKCU, u"TrubLibName", ""}, {HKLM, u"TrubLibName", "{tmp}/m.lib"}},
     {"{tmp}/m.lib", "{base}/Trub.libx"},
     "{base}/Pribor.lib",
     "{tmp}/m.lib"},
    {"a file the folder holds in another case is the file named",
     {{HKCU, u"PriborLibName", "{tmp}/u.libx"},
      {HKLM, u"PriborLibName", "{tmp}/m.libx"},
      {HKCU, u"TrubLibName", "{tmp}/u.lib"},
      {HKLM, u"TrubLibName", "{tmp}/m.lib"}},
     {"{tmp}/U.LIBX", "{tmp}/m.libx", "{tmp}/U.lib", "{tmp}/m.lib"},
     "{tmp}/u.libx",
     "{tmp}/u.lib"},
};

class PathsLookupTest : public PathsTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(PathsLookupTest, FindsTheCatalogFiles) {
    const LookupCase& c = GetParam();
    for (const RegistryValue& value : c.values)
        SetValue(value.hive, value.name, value.path);
    for (const char* file : c.files)
        MakeFile(file);
    // Recorded before the lookup because a case may create Base itself by putting a default file
    // there; only a change made by the lookup counts.
    const bool baseExisted = fs::exists(UserFolder() / "Base");

    // This is the first GetInstance of the test, so it is here that the registry is read and the
    // files are searched for.
    const TPaths& paths = *TPaths::GetInstance();
    EXPECT_EQ(paths.PribLib(), Expand(c.pribLib));
    EXPECT_EQ(paths.TrubLib(), Expand(c.trubLib));
    EXPECT_EQ(fs::exists(UserFolder() / "Base"), baseExisted) << "Base is never created";
}

// Test names may hold only letters, digits and underscores, so "HKCU before HKLM" becomes
// "HKCU_before_HKLM".
INSTANTIATE_TEST_SUITE_P(Cases, PathsLookupTest, ::testing::ValuesIn(kLookupCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST_F(PathsTest, UserFolderIsCreatedOnlyWhenASearchReachesIt) {
    // Both values are kept as they stand without looking for files, so nothing reaches the user
    // folder.
    SetValue(HKCU, u"PriborLibName", "{tmp}/p.libx");
    SetValue(HKCU, u"TrubLib", "{tmp}/t.lib");
    TPaths::GetInstance();
    EXPECT_FALSE(fs::exists(UserFolder()));
    TPaths::FreeInstance();

    // With TrubLib empty the lookup goes on to the defaults, which creates the user folder but not
    // Base under it.
    SetValue(HKCU, u"TrubLib", "");
    TPaths::GetInstance();
    EXPECT_TRUE(fs::is_directory(UserFolder()));
    EXPECT_FALSE(fs::exists(UserFolder() / "Base"));
    // Appending an empty element to a path adds just the separator.
    EXPECT_EQ(TPaths::GetUserPath(), UserFolder() / "") << "with its trailing separator";
}

TEST_F(PathsTest, OneObjectReadsTheRegistryOnce) {
    SetValue(HKCU, u"PriborLibName", "{tmp}/first.libx");
    TPaths* paths = TPaths::GetInstance();
    // The value changes while the object lives, so the object still gives the first path; only a
    // new object after FreeInstance reads the second.
    SetValue(HKCU, u"PriborLibName", "{tmp}/second.libx");
    EXPECT_EQ(TPaths::GetInstance(), paths);
    EXPECT_EQ(paths->PribLib(), Expand("{tmp}/first.libx"));
    TPaths::FreeInstance();
    EXPECT_EQ(TPaths::GetInstance()->PribLib(), Expand("{tmp}/second.libx"));
}

TEST_F(PathsTest, NothingIsWrittenUnlessPribLibWasAssigned) {
    // HKLM alone gives both paths; creating and freeing the object without SetPribLib must not
    // even create the user's key.
    SetValue(HKLM, u"PriborLibName", "{tmp}/m.libx");
    SetValue(HKLM, u"TrubLib", "{tmp}/m.lib");
    TPaths::GetInstance();
    TPaths::FreeInstance();
    EXPECT_FALSE(platform::OpenKeyReadOnly(HKCU, kKey));
}

TEST_F(PathsTest, AssigningPribLibWritesBothPathsUnderTheUser) {
    SetValue(HKLM, u"TrubLib", "{tmp}/m.lib");
    SetValue(HKCU, u"Path_Object", "{tmp}/objects");
    SetValue(HKCU, u"PriborLib", "{tmp}/old.lib");
    TPaths& paths = *TPaths::GetInstance();
    paths.SetPribLib(paths.PribLib()); // its own text still counts as a change
    TPaths::FreeInstance();
    // The release writes PribLib as PriborLibName and the current TrubLib under HKCU, though
    // TrubLib came from HKLM; other HKCU values stay and HKLM is not written.
    EXPECT_EQ(ReadValue(HKCU, u"PriborLibName"), Utf16("{base}/Pribor.lib"));
    EXPECT_EQ(ReadValue(HKCU, u"TrubLib"), Utf16("{tmp}/m.lib"));
    EXPECT_EQ(ReadValue(HKCU, u"Path_Object"), Utf16("{tmp}/objects")) << "left alone";
    EXPECT_EQ(ReadValue(HKCU, u"PriborLib"), Utf16("{tmp}/old.lib")) << "left alone";
    EXPECT_EQ(ReadValue(HKLM, u"PriborLibName"), u"<none>");
    // The new object now finds TrubLib under HKCU, with the same text.
    EXPECT_EQ(TPaths::GetInstance()->TrubLib(), Expand("{tmp}/m.lib"));
}

TEST_F(PathsTest, EmptyPribLibIsWrittenAndLaterGivesWayToHklm) {
    SetValue(HKCU, u"PriborLibName", "{tmp}/u.libx");
    SetValue(HKLM, u"PriborLibName", "{tmp}/m.libx");
    // An empty text still counts as assigned and is written as an empty value, which the next
    // lookup passes over for HKLM.
    TPaths::GetInstance()->SetPribLib("");
    TPaths::FreeInstance();
    EXPECT_EQ(ReadValue(HKCU, u"PriborLibName"), u"");
    EXPECT_EQ(TPaths::GetInstance()->PribLib(), Expand("{tmp}/m.libx"));
}

TEST_F(PathsTest, ValueOfAnotherTypeRaisesAndLeavesNoObject) {
    // An integer where a string is expected makes GetInstance throw RegistryError; once the value
    // is a string a new object is made and reads it, so the failed call left no object behind.
    platform::OpenKeyForWriting(HKCU, kKey)->WriteInteger(u"PriborLibName", 1);
    EXPECT_THROW(TPaths::GetInstance(), platform::RegistryError);
    platform::OpenKeyForWriting(HKCU, kKey)->WriteString(u"PriborLibName", u"/x.libx");
    EXPECT_EQ(TPaths::GetInstance()->PribLib(), "/x.libx") << "kept as it stands";
}

// The registry's UTF-16 becomes the ANSI text, which names the file again: a path through another
// conversion would name no file and the search would go on to the defaults. The characters are in
// every Windows code page from 1250 to 1252.
TEST_F(PathsTest, PathsBeyondAsciiNameTheirFiles) {
    // A u8 literal makes fs::path read the name as UTF-8 whatever the process code page.
    const fs::path file = sandbox.Temp() / u8"\u20AC \u00AB\u00A7\u00BB.lib";
    platform::WriteFileSafely(file, "x", platform::Backup::None);
    // The same path is set as HKCU TrubLibName and HKLM PriborLibName, so both lookups convert
    // UTF-16 to ANSI and then check that the file exists.
    platform::OpenKeyForWriting(HKCU, kKey)->WriteString(u"TrubLibName", file.u16string());
    platform::OpenKeyForWriting(HKLM, kKey)->WriteString(u"PriborLibName", file.u16string());
    TPaths& paths = *TPaths::GetInstance();
    // The ANSI text equals the path's own ANSI form and converts back to the same path.
    EXPECT_EQ(paths.TrubLib(), platform::PathToAnsi(file));
    EXPECT_EQ(platform::AnsiToPath(paths.TrubLib()), file);
    EXPECT_EQ(platform::AnsiToPath(paths.PribLib()), file);

    // Assigning PribLib its own text forces the write at release, so the conversion from ANSI back
    // to UTF-16 is checked on the stored values too.
    paths.SetPribLib(paths.PribLib());
    TPaths::FreeInstance();
    EXPECT_EQ(ReadValue(HKCU, u"PriborLibName"), file.u16string());
    EXPECT_EQ(ReadValue(HKCU, u"TrubLib"), file.u16string());
}

} // namespace
