#include "platform/ansipath.h"
#include "tests/platform/testenv.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// 0xC3 0x80 is "À" in UTF-8 and two letters in the Windows code pages 1250 to 1258, so it names
// a file on every system; the C library's narrow calls take it in the system's own encoding.
TEST(AnsiPath, NamesTheFileTheNarrowCallsSee) {
    testenv::TempFolder temp;
    const std::string name =
        PathToAnsi(temp.Path()) + static_cast<char>(fs::path::preferred_separator) + "\xC3\x80 Pribor.lib";
    std::FILE* file = std::fopen(name.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);

    const fs::path path = AnsiToPath(name);
    EXPECT_TRUE(fs::is_regular_file(path));
    const fs::directory_entry entry = *fs::directory_iterator(temp.Path());
    EXPECT_EQ(entry.path(), path);
    EXPECT_EQ(PathToAnsi(entry.path()), name);
    EXPECT_EQ(AnsiToUtf16(name), path.u16string());
    EXPECT_EQ(Utf16ToAnsi(path.u16string()), name);
}

TEST(AnsiPath, EmptyAndAsciiTextsPassUnchanged) {
    EXPECT_EQ(AnsiToUtf16(""), u"");
    EXPECT_EQ(Utf16ToAnsi(u""), "");
    EXPECT_EQ(AnsiToUtf16("Base/Trub.lib"), u"Base/Trub.lib");
    EXPECT_EQ(Utf16ToAnsi(u"Base/Trub.lib"), "Base/Trub.lib");
    EXPECT_EQ(PathToAnsi(AnsiToPath("Pribor.libx")), "Pribor.libx");
}

} // namespace
