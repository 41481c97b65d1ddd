// Whether a window can open. Qt ends the process with a message of its own when the display it
// chose cannot be opened, so the programs ask here first. Needs nothing but the C++ standard
// library and the system's loader, so that the stand-in host can compile it too.
#pragma once

#include <string>

namespace platform {

// Empty when the platform Qt would use shows windows (it needs no display, or its display accepts
// a connection); else why not, in a few words ("DISPLAY is not set"). Follows the arguments the
// program hands to Qt (-platform, -display), else QT_QPA_PLATFORM, else the session's Wayland
// display and X. A display that takes the connection and does not answer within a few seconds
// counts as unreachable.
std::string WhyNoDisplay(int argc = 0, const char* const* argv = nullptr);

} // namespace platform
