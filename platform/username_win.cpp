#include "platform/username.h"

#include "platform/text.h"

#include <windows.h>

#include <cwchar>

namespace platform {

bool GetCurrentUserName(std::string& userName) {
    // The first call only tells the length, closing NUL included.
    DWORD length = 0;
    GetUserNameW(nullptr, &length);
    std::wstring name(length > 0 ? length : 1, L'\0');
    length = static_cast<DWORD>(name.size());
    if (!GetUserNameW(name.data(), &length)) return false;
    name.resize(wcsnlen(name.data(), name.size()));
    userName = Utf16ToUtf8(std::u16string(name.begin(), name.end()));
    return true;
}

} // namespace platform
