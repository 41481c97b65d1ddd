// Whether a window can open, asked before Qt is: run under xvfb-run, whose display is the live
// one; the other cases set their environment and arguments themselves.
#include "platform/display.h"
#include "tests/platform/testenv.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Stands for the display that xvfb-run started, reachable with its authority.
constexpr const char* kLive = "<live>";
// Stands for an X display that takes connections and never answers.
constexpr const char* kSilent = "<silent>";

// A TCP port of an X display on the loopback that is listened on and never read: connections are
// taken by the system and wait for an answer that does not come.
class SilentDisplay {
public:
    SilentDisplay() : fSocket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        for (int number = 90; number < 190 && fName.empty(); ++number) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
            if (bind(fSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                listen(fSocket, 8) == 0)
                fName = "127.0.0.1:" + std::to_string(number);
        }
    }
    ~SilentDisplay() { close(fSocket); }
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;

    // Empty when no port was free.
    const std::string& Name() const { return fName; }

private:
    int fSocket;
    std::string fName;
};

struct DisplayCase {
    const char* name;
    const char* platform; // QT_QPA_PLATFORM
    const char* display;
    const char* waylandDisplay;
    const char* sessionType;         // XDG_SESSION_TYPE
    const char* xauthority;          // null: as xvfb-run set it
    std::string why;                 // kLive or kSilent in it: that display's name
    std::vector<const char*> args{}; // the program's arguments after its name
};

TEST(DisplayTest, WhyNoDisplayFollowsTheQtPlatformAndWhatItsDisplayAnswers) {
    const char* live = std::getenv("DISPLAY");
    ASSERT_NE(live, nullptr) << "run under xvfb-run";
    const std::string liveDisplay = live;
    const SilentDisplay silent;
    ASSERT_FALSE(silent.Name().empty()) << "no free loopback port for a display";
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
        // clang-format off
        {"a platform named in capitals", "XCB", nullptr, nullptr, nullptr, nullptr, "DISPLAY is not set"},
        {"-platform without a display", nullptr, nullptr, nullptr, nullptr, nullptr, "",
         {"-platform", "offscreen"}},
        {"--platform over the environment", "offscreen", nullptr, nullptr, nullptr, nullptr,
         "DISPLAY is not set", {"--platform", "xcb"}},
        {"-display over DISPLAY", nullptr, kLive, nullptr, nullptr, nullptr,
         "the display :4711 cannot be opened", {"-display", ":4711"}},
        {"-display without DISPLAY", nullptr, nullptr, nullptr, nullptr, nullptr, "",
         {"x", "-display", kLive}},
        {"an option's value is no option", "offscreen", nullptr, nullptr, nullptr, nullptr, "",
         {"-qwindowtitle", "-platform", "xcb"}},
        {"a server that never answers", nullptr, kSilent, nullptr, nullptr, nullptr,
         std::string("the display ") + kSilent + " does not answer"},
        // clang-format on
    };
    for (const DisplayCase& c : cases) {
        testenv::ScopedEnv env;
        const auto value = [&](const char* aValue) {
            return aValue == kLive ? liveDisplay.c_str() : aValue == kSilent ? silent.Name().c_str() : aValue;
        };
        env.Set("QT_QPA_PLATFORM", c.platform);
        env.Set("DISPLAY", value(c.display));
        env.Set("WAYLAND_DISPLAY", c.waylandDisplay);
        env.Set("XDG_SESSION_TYPE", c.sessionType);
        if (c.xauthority) env.Set("XAUTHORITY", c.xauthority);
        std::string why = c.why;
        for (const char* name : {kLive, kSilent})
            if (const std::size_t at = why.find(name); at != std::string::npos)
                why.replace(at, std::string(name).size(), value(name));
        std::vector<const char*> argv{"program"};
        for (const char* arg : c.args)
            argv.push_back(value(arg));
        EXPECT_EQ(platform::WhyNoDisplay(static_cast<int>(argv.size()), argv.data()), why) << c.name;
    }
}

} // namespace
