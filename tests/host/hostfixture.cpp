/*
 * Shared helpers for host tests. Catalib opens the catalib shared library once and resolves its
 * exports. The Write methods save catalog files into the sandbox's temp folder, and the Set
 * methods store their paths as registry values. AnswerModals and CloseWhenIdle drive Qt dialogs
 * and windows through 20 ms timers. After each test, TearDown releases the pribor catalog obtained
 * through the exports.
 */
#include "tests/host/hostfixture.h"

#include "catalog/priborlib.h"
#include "catalog/trublib.h"
#include "platform/ansipath.h"
#include "platform/cp1251.h"
#include "platform/registry.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>

namespace fs = std::filesystem;

namespace hosttest {
namespace {

constexpr std::u16string_view kKey = u"\\SoftWare\\Ravindo\\Velta";

// The path is converted to ANSI, then to UTF-16, because it is written as a registry string value.
void SetValue(std::u16string_view aName, const fs::path& aFile) {
    platform::OpenKeyForWriting(platform::RegistryHive::CurrentUser, kKey)
        ->WriteString(aName, platform::AnsiToUtf16(platform::PathToAnsi(aFile)));
}

} // namespace

const host::TExports& Catalib() {
    // A function-local static is set up on the first call. If dlopen fails, the runtime_error
    // carries the dlerror text, and because the initializer threw, the next call tries again.
    static const host::TExports exports = [] {
        void* library = dlopen(CATALIB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) throw std::runtime_error(dlerror());
        return host::ResolveExports(library);
    }();
    return exports;
}

std::string Cp1251(const std::string& aUtf8) {
    return platform::Utf8ToCp1251(aUtf8);
}

void HostTest::TearDown() {
    Catalib().GetPriborLibExp()->Release();
}

fs::path HostTest::WritePriborLib(const std::string& aName, const std::vector<TypeSpec>& aTypes) const {
    const auto lib = catalog::TPriborLib::NewInstance();
    for (const TypeSpec& spec : aTypes) {
        catalog::TPriborClass& type = *lib->Add();
        type.SetTip(lib->NewNumberTip());
        type.SetPostavka(Cp1251(spec.postavka));
        type.SetNameP(Cp1251(spec.name));
        // Row i gets Kwt 0.5 + i, so rows = 3 gives 0.5, 1.5 and 2.5.
        for (int i = 0; i < spec.rows; ++i)
            type.Add(false)->SetKwt(0.5 + i);
    }
    const fs::path file = sandbox.Temp() / aName;
    lib->Save(file);
    return file;
}

fs::path HostTest::WriteTrubLib(const std::string& aName, const std::vector<std::string>& aTypes) const {
    catalog::TTrubLib& lib = *catalog::TTrubLib::GetInstance();
    for (const std::string& name : aTypes)
        lib.Add()->Setname(Cp1251(name));
    const fs::path file = sandbox.Temp() / aName;
    lib.Save(file.string());
    catalog::TTrubLib::FreeInstance();
    return file;
}

void HostTest::SetPriborLibName(const fs::path& aFile) const {
    SetValue(u"PriborLibName", aFile);
}

void HostTest::SetTrubLib(const fs::path& aFile) const {
    SetValue(u"TrubLib", aFile);
}

std::u16string HostTest::PriborLibNameValue() const {
    const auto key = platform::OpenKeyReadOnly(platform::RegistryHive::CurrentUser, kKey);
    return key && key->ValueExists(u"PriborLibName") ? key->ReadString(u"PriborLibName") : u"<none>";
}

// The timer only fires while aCall runs an event loop. Each new active modal widget gets the next
// answer once, and answered keeps the same dialog from being answered twice. The result is the
// number of answers used.
int AnswerModals(std::vector<std::function<void(QWidget&)>> aAnswers, const std::function<void()>& aCall) {
    QTimer timer;
    QPointer<QWidget> answered;
    std::size_t next = 0;
    timer.callOnTimeout([&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == answered || next == aAnswers.size()) return;
        answered = modal;
        aAnswers[next++](*modal);
    });
    timer.start(20);
    aCall();
    return static_cast<int>(next);
}

// If close leaves the window visible, it is retried every 20 ms. The QPointer stops the retry once
// the window is destroyed.
void CloseWhenIdle(QWidget& aWindow) {
    aWindow.close();
    if (aWindow.isVisible())
        QTimer::singleShot(20, [window = QPointer<QWidget>(&aWindow)] {
            if (window) CloseWhenIdle(*window);
        });
}

} // namespace hosttest
