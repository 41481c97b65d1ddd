// The user's regional settings that number and date texts start from: on Windows the user's own
// (GetLocaleInfoEx), on Linux those of the environment's locale (LC_ALL, LC_NUMERIC, LC_TIME, LANG).
#pragma once

#include <string>

namespace platform {

struct RegionalSettings {
    char decimalSeparator;
    std::string shortDateFormat; // d, M and y for the parts, '/' for the date separator
    char dateSeparator;
};

// Read afresh on every call.
RegionalSettings UserRegionalSettings();

} // namespace platform
