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

// Swaps the names of two files in one step, so that each name always leads to a whole file; an
// error where the system or the file system cannot.
std::error_code ExchangeNames(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace platform
