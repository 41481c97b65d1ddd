// The name of the user the process runs as.
#pragma once

#include <string>

namespace platform {

// Stores the user name (UTF-8) in userName and returns true; false when the system cannot tell it.
bool GetCurrentUserName(std::string& userName);

} // namespace platform
