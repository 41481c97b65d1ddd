// Moving a file to another name, as the system's own move call does it.
#pragma once

#include <filesystem>
#include <system_error>

namespace platform {

// What a move does when a file of the target's name exists.
enum class IfTargetExists {
    Fail,    // the move fails and both files stay as they are
    Replace, // the target is replaced in one step
};

// Moves the file to the new name; the error is empty on success.
std::error_code MoveFileTo(const std::filesystem::path& from, const std::filesystem::path& to,
                           IfTargetExists ifExists);

} // namespace platform
