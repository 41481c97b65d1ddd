#include "platform/display.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

std::string Env(const char* aName) {
    const char* value = std::getenv(aName);
    return value ? value : "";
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

// Standard error closed for a while: the client libraries write why a connection failed there,
// and the caller says in one line what it means.
class TQuietStderr {
public:
    TQuietStderr() : fSaved(dup(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    ~TQuietStderr() {
        if (fSaved < 0) return;
        dup2(fSaved, STDERR_FILENO);
        close(fSaved);
    }
    TQuietStderr(const TQuietStderr&) = delete;
    TQuietStderr& operator=(const TQuietStderr&) = delete;

private:
    int fSaved;
};

// The X server that DISPLAY names answers and lets this user in (its authority included).
bool XServerAccepts() {
    const TClientLibrary xcb("libxcb.so.1");
    auto* connect = xcb.Function<void*(const char*, int*)>("xcb_connect");
    auto* hasError = xcb.Function<int(void*)>("xcb_connection_has_error");
    auto* disconnect = xcb.Function<void(void*)>("xcb_disconnect");
    if (!connect || !hasError || !disconnect) return false;
    const TQuietStderr quiet;
    void* connection = connect(nullptr, nullptr);
    const bool accepted = hasError(connection) == 0;
    disconnect(connection);
    return accepted;
}

// The Wayland compositor of WAYLAND_DISPLAY (or the default one) answers.
bool WaylandAccepts() {
    const TClientLibrary wayland("libwayland-client.so.0");
    auto* connect = wayland.Function<void*(const char*)>("wl_display_connect");
    auto* disconnect = wayland.Function<void(void*)>("wl_display_disconnect");
    if (!connect || !disconnect) return false;
    const TQuietStderr quiet;
    void* display = connect(nullptr);
    if (display) disconnect(display);
    return display != nullptr;
}

} // namespace

std::string WhyNoDisplay() {
    // Qt's choice: the list in QT_QPA_PLATFORM, each tried in turn; else Wayland first in a
    // Wayland session, then X.
    std::string platforms = Env("QT_QPA_PLATFORM");
    if (platforms.empty())
        platforms =
            !Env("WAYLAND_DISPLAY").empty() || Env("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb" : "xcb";
    std::string why;
    for (std::string_view rest = platforms; !rest.empty();) {
        const std::size_t end = rest.find(';');
        std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::string_view name = entry.substr(0, entry.find(':')); // options follow a colon
        if (name.empty()) continue;
        std::string failed;
        if (name == "xcb") {
            const std::string display = Env("DISPLAY");
            if (display.empty())
                failed = "DISPLAY is not set";
            else if (XServerAccepts())
                return {};
            else
                failed = "the display " + display + " cannot be opened";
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
