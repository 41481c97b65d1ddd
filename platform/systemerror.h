// The system's errors as both programs tell them to the user.
#pragma once

#include <string>
#include <system_error>

namespace platform {

// The error the last failed call of the system left in this thread (errno; on Windows
// GetLastError), an input/output error where it left none.
std::error_code LastSystemError();

// The text of an error for a message of either program: the system's own words in the user's
// language, one cause said one way in every step ("диск заполнен" for a full disk, which the
// system words differently on each path). UTF-8.
std::string SystemErrorText(const std::error_code& error);

} // namespace platform
