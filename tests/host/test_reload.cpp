// The library unloaded and loaded again by a host without Qt of its own, which leaves the making of
// the application to the library. Its own program, so that no application exists before the
// first round.
#include "tests/host/hostfixture.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <dlfcn.h>
#include <sys/mman.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace hosttest;

namespace {

QString gShownPath;

// Runs in every application made: closes the editor once shown, noting the path in its status bar.
void CloseShownEditors() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (QWidget* editor = QApplication::activeModalWidget()) {
            gShownPath = editor->findChild<QLabel*>("txtStatus2")->text();
            CloseWhenIdle(*editor);
        }
    });
    timer->start(20);
}

// Where the loaded library's file is mapped, from its first to its last byte.
std::pair<std::uintptr_t, std::uintptr_t> MappedRange(const std::string& aFile) {
    std::uintptr_t first = UINTPTR_MAX, last = 0;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (!line.ends_with(aFile)) continue;
        std::istringstream range(line);
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        range >> std::hex >> from >> dash >> to;
        first = std::min(first, from);
        last = std::max(last, to);
    }
    return {first, last};
}

// Each round loads and unloads the library itself.
class ReloadTest : public HostTest {
protected:
    void TearDown() override {}
};

TEST_F(ReloadTest, ASecondLoadRunsTheEditorAsTheFirst) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    qAddPreRoutine(CloseShownEditors);
    const fs::path file = WritePriborLib("Pribor.libx", {{"Альфа", "Тип 1"}, {"Бета", "Тип 2"}});
    SetPriborLibName(file);
    const std::string library = fs::canonical(CATALIB_LIBRARY).string();
    for (int round = 1; round <= 2; ++round) {
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        const auto [first, last] = MappedRange(library);
        const host::TExports exports = host::ResolveExports(handle);
        editor::IPriborLib* lib = exports.GetPriborLibExp();
        gShownPath.clear();
        EXPECT_TRUE(lib->ExecutePriborLibEdit()) << round;
        EXPECT_EQ(gShownPath, QString::fromStdString(file.string())) << round;
        EXPECT_EQ(QCoreApplication::arguments(), QStringList{"catalib"}) << round;
        lib->Release();
        EXPECT_EQ(dlclose(handle), 0) << round;
        // Code that went with the library must not be reached again: its place is kept unmapped,
        // so that the next load lands elsewhere (a library that stayed loaded keeps its place).
        (void)mmap(reinterpret_cast<void*>(first), last - first, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    }
}

} // namespace
