// The XDG rules: documents from XDG_DOCUMENTS_DIR of user-dirs.dirs (else ~/Documents), roaming
// application data in $XDG_CONFIG_HOME (else ~/.config).
#include "platform/specialfolders.h"

#include "platform/files.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

fs::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

// An XDG base folder variable counts only when it holds an absolute path.
fs::path ConfigFolder(const fs::path& home) {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') return config;
    return home.empty() ? fs::path() : home / ".config";
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: a shell-quoted "$HOME/..." or absolute path.
fs::path DocumentsFromUserDirs(const fs::path& home, const fs::path& config) {
    std::string text;
    try {
        text = ReadWholeFile(config / "user-dirs.dirs");
    } catch (const FileError&) {
        return {};
    }
    constexpr std::string_view prefix = "XDG_DOCUMENTS_DIR=\"";
    fs::path result;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string_view line = std::string_view(text).substr(begin, end - begin);
        begin = end + 1;
        if (!line.starts_with(prefix)) continue;
        std::string value;
        bool closed = false;
        for (std::size_t i = prefix.size(); i < line.size() && !closed; ++i) {
            if (line[i] == '"')
                closed = true;
            else if (line[i] == '\\' && i + 1 < line.size())
                value += line[++i];
            else
                value += line[i];
        }
        if (!closed) continue;
        if (value == "$HOME" || value.starts_with("$HOME/"))
            result = home.empty() ? fs::path() : fs::path(home.native() + value.substr(5));
        else if (value.starts_with('/'))
            result = value;
        // the last valid line wins, as when the shell sources the file
    }
    return result;
}

} // namespace

fs::path GetSpecialFolder(SpecialFolder folder) {
    const fs::path home = HomeFolder();
    const fs::path config = ConfigFolder(home);
    fs::path path;
    switch (folder) {
    case SpecialFolder::Personal:
        path = DocumentsFromUserDirs(home, config);
        if (path.empty() && !home.empty()) path = home / "Documents";
        break;
    case SpecialFolder::AppData:
        path = config;
        break;
    }
    if (path.empty()) return {};
    std::error_code ec;
    fs::create_directories(path, ec);
    if (!fs::is_directory(path, ec)) return {};
    return path;
}

} // namespace platform
