// Whether a window can open, asked before Qt is: run under xvfb-run, whose display is the live
// one; the other cases set their environment themselves.
#include "platform/display.h"
#include "tests/platform/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Stands for the display that xvfb-run started, reachable with its authority.
constexpr const char* kLive = "<live>";

struct DisplayCase {
    const char* name;
    const char* platform; // QT_QPA_PLATFORM
    const char* display;
    const char* waylandDisplay;
    const char* sessionType; // XDG_SESSION_TYPE
    const char* xauthority;  // null: as xvfb-run set it
    std::string why;         // kLive in it: the live display's name
};

TEST(DisplayTest, WhyNoDisplayFollowsTheQtPlatformAndWhatItsDisplayAnswers) {
    const char* live = std::getenv("DISPLAY");
    ASSERT_NE(live, nullptr) << "run under xvfb-run";
    const std::string liveDisplay = live;
    const DisplayCase cases[] = {
        {"offscreen", "offscreen", nullptr, nullptr, nullptr, nullptr, ""},
        {"minimal with options", "minimal:enable_fonts", nullptr, nullptr, nullptr, nullptr, ""},
        {"a list: the first that works", "xcb;offscreen", nullptr, nullptr, nullptr, nullptr, ""},
        {"a platform tried by Qt", "vnc", nullptr, nullptr, nullptr, nullptr, ""},
        {"no DISPLAY", nullptr, nullptr, nullptr, nullptr, nullptr, "DISPLAY is not set"},
        {"an empty DISPLAY", "xcb", "", nullptr, nullptr, nullptr, "DISPLAY is not set"},
        {"no server there", nullptr, ":4711", nullptr, nullptr, nullptr,
         "the display :4711 cannot be opened"},
        {"a live server", nullptr, kLive, nullptr, nullptr, nullptr, ""},
        {"a refused authority", nullptr, kLive, nullptr, nullptr, "/dev/null",
         std::string("the display ") + kLive + " cannot be opened"},
        {"no compositor", "wayland", kLive, "catalib-none", nullptr, nullptr,
         "no Wayland display can be opened"},
        {"a Wayland session falls back to X", nullptr, kLive, "catalib-none", "wayland", nullptr, ""},
        {"a Wayland session without either", nullptr, nullptr, nullptr, "wayland", nullptr,
         "no Wayland display can be opened, DISPLAY is not set"},
    };
    for (const DisplayCase& c : cases) {
        testenv::ScopedEnv env;
        const auto value = [&](const char* aValue) { return aValue == kLive ? liveDisplay.c_str() : aValue; };
        env.Set("QT_QPA_PLATFORM", c.platform);
        env.Set("DISPLAY", value(c.display));
        env.Set("WAYLAND_DISPLAY", c.waylandDisplay);
        env.Set("XDG_SESSION_TYPE", c.sessionType);
        if (c.xauthority) env.Set("XAUTHORITY", c.xauthority);
        std::string why = c.why;
        if (const std::size_t at = why.find(kLive); at != std::string::npos)
            why.replace(at, std::string(kLive).size(), liveDisplay);
        EXPECT_EQ(platform::WhyNoDisplay(), why) << c.name;
    }
}

} // namespace
