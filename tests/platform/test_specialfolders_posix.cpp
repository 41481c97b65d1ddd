// The Linux stand-ins follow the XDG rules.
#include "platform/files.h"
#include "platform/specialfolders.h"
#include "tests/platform/testenv.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// One row of the table: how the environment and the config folder are set up, and where the
// documents folder must land.
struct DocumentsCase {
    const char* name;
    const char* configHome; // XDG_CONFIG_HOME below the home folder ("" unset, "/" for absolute)
    const char* userDirs;   // content of user-dirs.dirs in the config folder, null for none
    const char* expected;   // below the home folder, or "@" + path below the temporary folder
};

// The rows cover the fallback with no file, a $HOME-relative entry, an absolute entry with escaped
// quotes, and where the config folder is looked for. They also cover entries that must be skipped:
// unquoted, unterminated, relative, or naming another folder. Every skipped entry leaves the
// default Documents.
const DocumentsCase kDocumentsCases[] = {
    {"no user-dirs file", "", nullptr, "Documents"},
    {"home-relative entry", "", "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
     "Dokumente"},
    {"absolute entry with escapes", "", "XDG_DOCUMENTS_DIR=\"@/my \\\"docs\\\"\"\n", "@/my \"docs\""},
    {"entry in an absolute XDG_CONFIG_HOME", "/cfg", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "Docs"},
    {"relative XDG_CONFIG_HOME is ignored", "rel", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "Docs"},
    {"unquoted or unterminated entries are ignored", "",
     "XDG_DOCUMENTS_DIR=$HOME/A\nXDG_DOCUMENTS_DIR=\"$HOME/B\nXDG_DOCUMENTS_DIR=\"relative\"\n", "Documents"},
    {"other folders do not count", "", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n", "Documents"},
};

class XdgDocumentsTest : public ::testing::TestWithParam<DocumentsCase> {};

TEST_P(XdgDocumentsTest, PersonalFolderFollowsTheXdgRules) {
    const DocumentsCase& c = GetParam();
    testenv::TempFolder temp;
    testenv::ScopedEnv env;
    const fs::path home = temp.Path() / "home";
    fs::create_directories(home);
    env.Set("HOME", home.c_str());
    const std::string configHome = c.configHome;
    fs::path config = home / ".config";
    // An empty configHome unsets the variable, so home/.config applies. A leading slash is rebased
    // under the temp folder ("/cfg" becomes <temp>/cfg, where the file is written). Anything else
    // is set as a relative value, which must be ignored, so the file stays in home/.config.
    if (configHome.empty()) {
        env.Set("XDG_CONFIG_HOME", nullptr);
    } else if (configHome.starts_with('/')) {
        config = temp.Path() / configHome.substr(1);
        env.Set("XDG_CONFIG_HOME", config.c_str());
    } else {
        env.Set("XDG_CONFIG_HOME", configHome.c_str());
    }
    if (c.userDirs) {
        std::string text = c.userDirs;
        // Only the first '@' is replaced by the temp folder, turning "@/my ..." into an absolute
        // path inside this test's own folder.
        if (const auto at = text.find('@'); at != std::string::npos)
            text.replace(at, 1, temp.Path().string());
        fs::create_directories(config);
        WriteFileSafely(config / "user-dirs.dirs", text, Backup::None);
    }
    const std::string expected = c.expected;
    // The expected path is resolved the same way: "@/my \"docs\"" becomes <temp>/my "docs", while
    // a plain name such as "Dokumente" is taken below home.
    const fs::path want =
        expected.starts_with('@') ? fs::path(temp.Path().string() + expected.substr(1)) : home / expected;

    EXPECT_EQ(GetSpecialFolder(SpecialFolder::Personal), want);
    EXPECT_TRUE(fs::is_directory(want)) << "the folder is created when missing";
}

// Test names may hold only letters, digits and underscores, so every other character is replaced;
// "no user-dirs file" becomes "no_user_dirs_file".
INSTANTIATE_TEST_SUITE_P(Cases, XdgDocumentsTest, ::testing::ValuesIn(kDocumentsCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST(XdgFolders, AppDataIsTheXdgConfigFolder) {
    testenv::TempFolder temp;
    testenv::ScopedEnv env;
    env.Set("HOME", temp.Path().c_str());
    env.Set("XDG_CONFIG_HOME", (temp.Path() / "cfg").c_str());
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::AppData), temp.Path() / "cfg");
    // The same call must fall back to HOME/.config once the variable holds a relative path.
    env.Set("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::AppData), temp.Path() / ".config")
        << "only an absolute path counts";
}

} // namespace
