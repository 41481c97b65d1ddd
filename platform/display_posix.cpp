#include "platform/display.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

namespace platform {

namespace {

// How long a display server may take to answer a connection before it counts as unreachable.
constexpr std::chrono::seconds kAnswerTime{5};

std::string Env(const char* aName) {
    const char* value = std::getenv(aName);
    return value ? value : "";
}

std::string Lower(std::string_view aText) {
    std::string lower(aText);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// A client library loaded for the question alone, as Qt's platform plugin loads it.
class TClientLibrary {
public:
    explicit TClientLibrary(const char* aFile) : fHandle(dlopen(aFile, RTLD_NOW | RTLD_LOCAL)) {}
    ~TClientLibrary() {
        if (fHandle) dlclose(fHandle);
    }
    TClientLibrary(const TClientLibrary&) = delete;
    TClientLibrary& operator=(const TClientLibrary&) = delete;

    template <class F> F* Function(const char* aName) const {
        return fHandle ? reinterpret_cast<F*>(dlsym(fHandle, aName)) : nullptr;
    }

private:
    void* fHandle;
};

enum class TAnswer { Accepted, Refused, Silent };

// Asks in a child process, which is killed when it has no answer in time: a client library waits
// without a limit for a server that took the connection and never answers. The child's standard
// error goes nowhere: the libraries write why a connection failed there, and the caller says in
// one line what it means.
TAnswer AskInChild(const std::function<bool()>& aAccepts) {
    int done[2];
    if (pipe2(done, O_CLOEXEC) != 0) return TAnswer::Refused;
    const pid_t child = fork();
    if (child == 0) {
        close(done[0]);
        if (const int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, STDERR_FILENO);
        _exit(aAccepts() ? 0 : 1);
    }
    close(done[1]);
    if (child < 0) {
        close(done[0]);
        return TAnswer::Refused;
    }
    // The pipe's end closes when the child ends.
    const auto until = std::chrono::steady_clock::now() + kAnswerTime;
    bool ended = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd wait{done[0], POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            ended = true;
            break;
        }
        if (ready < 0 && errno != EINTR) break;
    }
    close(done[0]);
    if (!ended) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended) return TAnswer::Silent;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? TAnswer::Accepted : TAnswer::Refused;
}

// The X server of the display name (DISPLAY when empty) lets this user in (its authority included).
TAnswer XServerAnswer(const std::string& aDisplay) {
    const TClientLibrary xcb("libxcb.so.1");
    auto* connect = xcb.Function<void*(const char*, int*)>("xcb_connect");
    auto* hasError = xcb.Function<int(void*)>("xcb_connection_has_error");
    auto* disconnect = xcb.Function<void(void*)>("xcb_disconnect");
    if (!connect || !hasError || !disconnect) return TAnswer::Refused;
    return AskInChild([&] {
        void* connection = connect(aDisplay.empty() ? nullptr : aDisplay.c_str(), nullptr);
        const bool accepted = hasError(connection) == 0;
        disconnect(connection);
        return accepted;
    });
}

// The Wayland compositor of WAYLAND_DISPLAY (or the default one) answers.
bool WaylandAccepts() {
    const TClientLibrary wayland("libwayland-client.so.0");
    auto* connect = wayland.Function<void*(const char*)>("wl_display_connect");
    auto* disconnect = wayland.Function<void(void*)>("wl_display_disconnect");
    if (!connect || !disconnect) return false;
    return AskInChild([&] {
               void* display = connect(nullptr);
               if (display) disconnect(display);
               return display != nullptr;
           }) == TAnswer::Accepted;
}

// What the arguments choose, read as Qt reads them: a leading "--" counts as "-", "-platform"
// overrides the environment, and the X platform takes "-display"; the options that take a value
// consume it, so that a value is never read as an option.
struct TArguments {
    std::string platform;
    std::string display;
};

TArguments ReadArguments(int argc, const char* const* argv, std::string aPlatform) {
    TArguments chosen{std::move(aPlatform), {}};
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i] ? argv[i] : "";
        if (!arg.starts_with('-')) continue;
        if (arg.starts_with("--")) arg.remove_prefix(1);
        const bool hasValue = i + 1 < argc && argv[i + 1];
        const bool xcbOption =
            chosen.platform.starts_with("xcb") && (arg == "-geometry" || arg == "-title" || arg == "-icon");
        if (arg == "-platform" || arg == "-display") {
            if (hasValue) (arg == "-platform" ? chosen.platform : chosen.display) = argv[++i];
        } else if (arg == "-platformpluginpath" || arg == "-platformtheme" || arg == "-qwindowgeometry" ||
                   arg == "-qwindowtitle" || arg == "-qwindowicon" || xcbOption) {
            ++i;
        }
    }
    return chosen;
}

} // namespace

std::string WhyNoDisplay(int argc, const char* const* argv) {
    // Qt's choice: the list in -platform or QT_QPA_PLATFORM, each tried in turn; else Wayland
    // first in a Wayland session, then X.
    std::string platforms = Env("QT_QPA_PLATFORM");
    if (platforms.empty())
        platforms =
            !Env("WAYLAND_DISPLAY").empty() || Env("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb" : "xcb";
    const TArguments chosen = ReadArguments(argc, argv, platforms);
    std::string why;
    for (std::string_view rest = chosen.platform; !rest.empty();) {
        const std::size_t end = rest.find(';');
        std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Options follow the name after colons; Qt skips empty parts and matches names in lower case.
        while (entry.starts_with(':'))
            entry.remove_prefix(1);
        const std::string name = Lower(entry.substr(0, entry.find(':')));
        if (name.empty()) continue;
        std::string failed;
        if (name == "xcb") {
            const std::string display = chosen.display.empty() ? Env("DISPLAY") : chosen.display;
            if (display.empty()) {
                failed = "DISPLAY is not set";
            } else {
                switch (XServerAnswer(display)) {
                case TAnswer::Accepted:
                    return {};
                case TAnswer::Refused:
                    failed = "the display " + display + " cannot be opened";
                    break;
                case TAnswer::Silent:
                    failed = "the display " + display + " does not answer";
                    break;
                }
            }
        } else if (name.starts_with("wayland")) {
            if (WaylandAccepts()) return {};
            failed = "no Wayland display can be opened";
        } else {
            return {}; // offscreen and minimal need no display; others are Qt's to try
        }
        why += (why.empty() ? "" : ", ") + failed;
    }
    return why;
}

} // namespace platform
