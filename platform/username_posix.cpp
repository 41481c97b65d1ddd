#include "platform/username.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {

bool GetCurrentUserName(std::string& userName) {
    // The password database knows the effective user; the environment is the fallback for
    // containers whose user id has no entry.
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (error == 0 && found != nullptr && found->pw_name != nullptr && *found->pw_name != '\0') {
        userName = found->pw_name;
        return true;
    }
    const char* fromEnvironment = std::getenv("USER");
    if (fromEnvironment == nullptr || *fromEnvironment == '\0') return false;
    userName = fromEnvironment;
    return true;
}

} // namespace platform
