#include "editor/catalib/libapplication.h"

#include "editor/gui/qtdialogs.h"
#include "editor/gui/translations.h"
#include "platform/dialogs.h"

#include <QApplication>

#include <dlfcn.h>

#include <clocale>
#include <stdexcept>
#include <string>
#include <vector>

namespace editor {
namespace {

// A QApplication refers to its arguments for its whole life.
int gArgc = 1;
char gProgramName[] = "catalib";
char* gArgv[] = {gProgramName, nullptr};

void ApplicationEnds();

// The application refers to this library's data (its arguments, texts, types made known to Qt) and
// holds its windows: the library stays loaded while the application lives, to the process's end,
// so that a host unloading it and loading it again gets it back as it was.
void KeepLoaded() {
    Dl_info self;
    if (!dladdr(reinterpret_cast<void*>(&KeepLoaded), &self)) return;
    if (void* handle = dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
}

class TLibApplication {
public:
    // The library is unloaded. The host's application may still run: the windows, whose code goes
    // with the library, must go first. An application made here kept the library loaded, so this
    // is the process's end: Qt's plugins have already ended and nothing of Qt may be destroyed, so
    // the application is left standing with its windows.
    ~TLibApplication() {
        if (!QCoreApplication::instance()) return; // the host's application has ended and took the windows
        if (fCreated) {
            for (auto& window : fWindows)
                (void)window.release();
            (void)fCreated.release();
            return;
        }
        qRemovePostRoutine(ApplicationEnds);
        fWindows.clear();
    }

    void Ensure() {
        if (fReady) return;
        QCoreApplication* existing = QCoreApplication::instance();
        if (!existing) {
            // QApplication takes the whole C locale from the environment; the host's stays.
            const std::string hostLocale = std::setlocale(LC_ALL, nullptr);
            fCreated = std::make_unique<QApplication>(gArgc, gArgv);
            std::setlocale(LC_ALL, hostLocale.c_str());
            KeepLoaded();
        } else if (!qobject_cast<QApplication*>(existing)) {
            throw std::runtime_error("Приложение не поддерживает окна: редактор базы не может открыться.");
        } else {
            // The host's application may end before the library is unloaded.
            qAddPostRoutine(ApplicationEnds);
        }
        InstallRussianTranslations(*QCoreApplication::instance());
        platform::SetDialogs(std::make_unique<QtDialogs>());
        fReady = true;
    }

    // The host's application ends: windows cannot outlive it.
    void Ended() {
        fWindows.clear();
        platform::SetDialogs(nullptr);
        fReady = false;
    }

    std::vector<std::unique_ptr<QWidget>> fWindows;

private:
    std::unique_ptr<QApplication> fCreated;
    bool fReady = false;
};

// Made at the first use, after the catalog singletons, so that it ends before them at unload.
TLibApplication& Application() {
    static TLibApplication application;
    return application;
}

void ApplicationEnds() {
    Application().Ended();
}

} // namespace

void EnsureApplication() {
    Application().Ensure();
}

void HoldWindow(std::unique_ptr<QWidget> aWindow) {
    Application().fWindows.push_back(std::move(aWindow));
}

void FreeClosedWindows() {
    std::erase_if(Application().fWindows,
                  [](const std::unique_ptr<QWidget>& window) { return !window->isVisible(); });
}

} // namespace editor
