// Shell special folders: the user's own folders that the programs keep their files in.
#pragma once

#include <filesystem>

namespace platform {

// The folders asked for, numbered as the shell numbers them (CSIDL).
enum class SpecialFolder {
    Personal = 5, // the user's documents
    AppData = 26, // roaming application data
};

// The folder's path, created when missing (as the shell does when asked to create it); empty when
// the folder is unknown or cannot be created.
std::filesystem::path GetSpecialFolder(SpecialFolder folder);

} // namespace platform
