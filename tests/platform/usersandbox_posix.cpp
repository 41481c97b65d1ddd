/*
 * On Linux the sandbox changes only environment variables: the two hive folders and HOME point
 * into its temporary folder, and XDG_CONFIG_HOME is removed so the default layout below home
 * applies. The ScopedEnv in Saved restores each variable, in reverse order, when the sandbox ends.
 */
#include "tests/platform/usersandbox.h"

namespace testenv {

namespace fs = std::filesystem;

struct UserSandbox::Saved {
    ScopedEnv env;
};

UserSandbox::UserSandbox() : fSaved(std::make_unique<Saved>()) {
    fSaved->env.Set("CATALIB_HKCU_DIR", (Temp() / "hkcu").c_str());
    fSaved->env.Set("CATALIB_HKLM_DIR", (Temp() / "hklm").c_str());
    fSaved->env.Set("XDG_CONFIG_HOME", nullptr);
    SetHome(Temp() / "home");
}

UserSandbox::~UserSandbox() = default;

void UserSandbox::SetHome(const fs::path& home) {
    fHome = home;
    fSaved->env.Set("HOME", home.c_str());
}

fs::path UserSandbox::Documents() const {
    return fHome / "Documents";
}

fs::path UserSandbox::AppData() const {
    return fHome / ".config";
}

std::u16string UserSandbox::ScratchKey() const {
    return u"\\SoftWare\\CatalibTests\\Scratch";
}

} // namespace testenv
