// Conversions between the UTF-16 text of the Windows calls and 8-bit text in a code page; for the
// Windows sources of this folder only.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// 8-bit text in the code page (CP_ACP, CP_UTF8, ...) to UTF-16.
std::wstring ToWide(std::string_view text, unsigned codePage);

// UTF-16 to 8-bit text in the code page; characters the code page lacks become '?'.
std::string FromWide(std::wstring_view text, unsigned codePage);

} // namespace platform
