// The stand-in host program and the first catalog's install, run as `make run` runs them, and the
// updater as `make run-updater` runs it.
#include "platform/files.h"
#include "tests/platform/usersandbox.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;

namespace {

// status is the exit code, or -1 when the command could not start or did not exit normally.
struct Result {
    int status;
    std::string output; // standard output and error
};

// Runs a command line in the sandbox's environment, without any display but what aEnv sets
// ("NAME=value ...").
Result RunCommand(const std::string& aCommand, const std::string& aEnv = {}) {
    // env -u removes every display variable, so a display exists only if aEnv sets one; 2>&1
    // gathers error output into the same pipe.
    const std::string line = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE " +
                             aEnv + " " + aCommand + " 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    Result result{-1, {}};
    if (!pipe) return result;
    std::array<char, 4096> buffer;
    // Reads until fread returns zero, appending exactly the bytes each read delivered.
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    // A process ended by a signal gives -1, unlike any exit code.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Single quotes keep the shell from splitting a path at its spaces.
std::string Quoted(const fs::path& aPath) {
    return "'" + aPath.string() + "'";
}

class HostProgramTest : public ::testing::Test {
protected:
    // The sandbox folder where the install puts the catalogs and the host looks for them.
    fs::path Base() const { return sandbox.Documents() / "Ravindo" / "Velta" / "Base"; }
    Result Install() const {
        return RunCommand(Quoted(FIRSTCATALOG) + " install " + Quoted(FIRST_CATALOG_DIR));
    }
    Result Host(const std::string& aOptions, const std::string& aEnv = {}) const {
        // The options come first and the library file is always the last argument.
        return RunCommand(Quoted(CATALIB_HOST) + " " + aOptions + " " + Quoted(CATALIB_LIBRARY), aEnv);
    }

    testenv::UserSandbox sandbox;
};

// Displays that no window can open on: the environment, and what the programs say of it.
struct NoDisplay {
    const char* env;
    const char* why;
};
// No display variable at all, and a DISPLAY naming a display that cannot be opened; both programs
// must give the reason in parentheses.
constexpr NoDisplay kNoDisplays[] = {
    {"", "DISPLAY is not set"},
    {"DISPLAY=:4711", "the display :4711 cannot be opened"},
};

TEST_F(HostProgramTest, WithoutADisplayTheHostPrintsTheInstalledFirstCatalog) {
    ASSERT_EQ(Install().status, 0);
    ASSERT_TRUE(fs::is_regular_file(Base() / "Pribor.libx"));
    ASSERT_TRUE(fs::is_regular_file(Base() / "Trub.lib"));
    for (const NoDisplay& display : kNoDisplays) {
        const Result run = Host("", display.env);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(run.output.starts_with(std::string("catalib_host: no display (") + display.why +
                                           "), so the editor cannot open; the catalogs hold:\n"))
            << run.output;
        // Only fragments are looked for, since counts of types and sizes follow them on their
        // lines.
        for (const char* expected :
             {"Каталог приборов: ", "Поставщиков: 4, ", "  Полярный ключ: типов ", "  Теплоград: ",
              "  Чугунолит: ", "  Конвекта: ", "Каталог труб: ", "  Медная (Медьпрокат): размеров "})
            EXPECT_NE(run.output.find(expected), std::string::npos) << expected << '\n' << run.output;
    }
}

TEST_F(HostProgramTest, WithoutADisplayTheUpdaterSaysSoInOneLineAndFails) {
    for (const NoDisplay& display : kNoDisplays) {
        const Result run = RunCommand(Quoted(UPDATER), display.env);
        EXPECT_EQ(run.status, 1) << run.output;
        // The updater's whole output is this single line, and it exits with 1.
        EXPECT_EQ(run.output,
                  std::string("ravindo_update_base: the window needs a display (") + display.why + ")\n");
    }
    // As `make run-updater` runs it, beside its loopback server.
    const Result run = RunCommand(Quoted(RUN_UPDATER) + " " + Quoted(BUILD_DIR));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("ravindo_update_base: the window needs a display (DISPLAY is not set)\n"),
              std::string::npos)
        << run.output;
}

TEST_F(HostProgramTest, TheInstallNeverReplacesAUsersCatalog) {
    fs::create_directories(Base());
    platform::WriteFileSafely(Base() / "Pribor.lib", "the user's own", platform::Backup::None);
    ASSERT_EQ(Install().status, 0);
    // A user's Pribor.lib keeps the install from adding Pribor.libx, which would be found first
    // and hide it.
    EXPECT_FALSE(fs::exists(Base() / "Pribor.libx")); // it would be found before the user's file
    EXPECT_EQ(platform::ReadWholeFile(Base() / "Pribor.lib"), "the user's own");
    ASSERT_TRUE(fs::is_regular_file(Base() / "Trub.lib"));

    platform::WriteFileSafely(Base() / "Trub.lib", "changed by the user", platform::Backup::None);
    const Result again = Install();
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(platform::ReadWholeFile(Base() / "Trub.lib"), "changed by the user");
    // A second install leaves a changed pipe catalog as it is and says it is keeping it.
    EXPECT_NE(again.output.find("keeping"), std::string::npos) << again.output;
}

TEST_F(HostProgramTest, TheHostLooksTypesUpThroughTheInterface) {
    ASSERT_EQ(Install().status, 0);
    // The name as typed, and with its "й" written as "и" and a combining breve.
    for (const char* name : {"ЧР-140 чугунный секционный", "ЧР-140 чугунныи\u0306 секционный"}) {
        SCOPED_TRACE(name);
        const Result run = Host("--find '" + std::string(name) + "' --tip 1");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output,
                  "По наименованию: ЧР-140 чугунный секционный (Чугунолит, ТИП 1, размеров 2)\n"
                  "По ТИПу и наименованию: ЧР-140 чугунный секционный (Чугунолит, ТИП 1, размеров 2)\n");
    }
    // A name the catalogs lack is reported as not found.
    EXPECT_NE(Host("--find 'Нет такого'").output.find("По наименованию: не найден"), std::string::npos);
}

TEST_F(HostProgramTest, TheHostRefusesANameTheCatalogsCodePageCannotHold) {
    ASSERT_EQ(Install().status, 0);
    const Result run = Host("--find 'Straße ü 中'");
    EXPECT_EQ(run.status, 1) << run.output;
    // Every character outside 1251 is listed, and the host exits with 1.
    EXPECT_EQ(run.output, "catalib_host: the name \"Straße ü 中\" holds characters that catalog texts "
                          "(code page 1251) cannot hold: ß ü 中\n");
}

TEST_F(HostProgramTest, TheHostReportsAFailedLoadAndAMissingLibrary) {
    // With nothing installed the host looks for Pribor.lib in the base folder, fails with 1 and
    // prints the load's own message.
    const Result noCatalog = Host("--summary");
    EXPECT_EQ(noCatalog.status, 1);
    EXPECT_NE(noCatalog.output.find("catalib_host: Отсутствует файл: " + (Base() / "Pribor.lib").string()),
              std::string::npos)
        << noCatalog.output;
    const Result noLibrary =
        RunCommand(Quoted(CATALIB_HOST) + " --summary " + Quoted(sandbox.Temp() / "libnone.so"));
    EXPECT_EQ(noLibrary.status, 1);
    EXPECT_NE(noLibrary.output.find("libnone.so"), std::string::npos) << noLibrary.output;
}

} // namespace
