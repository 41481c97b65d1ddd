// FormatFloat and FloatToStr with the source of their digits made explicit, so that tests can hold
// the shortcuts against the exact expansion they stand in for.
#pragma once

#include <string>
#include <string_view>

namespace platform::detail {

enum class Expansion {
    Shortcut, // the value scaled to a whole number, or its shortest round-trip digits, wherever
              // they round as the exact value does
    Exact,    // always the exact decimal value of the double
};

// FormatFloat of numformat.h, its digits found as asked.
std::string FormatFloat(std::string_view pattern, double value, Expansion expansion);
// FloatToStr of numformat.h, its digits found as asked.
std::string FloatToStr(double value, Expansion expansion);

} // namespace platform::detail
