/*
 * Implements IPriborLib over the pipe catalog, the device catalog and the settings singletons,
 * together with the helpers that both the object's methods and the exported functions call. The
 * object counts its own references, starting at one. The release that drops the count to zero
 * deletes it, and its destructor frees closed editor windows before the three singletons. Catalog
 * reads go through OpenPriborLib and OpenTrubLib, whose failures pass to the caller, while the
 * editor and message paths first make sure a QApplication exists.
 */
#include "editor/catalib/priborlibexp.h"

#include "editor/catalib/libapplication.h"
#include "editor/gui/frmpriborlibedit.h"
#include "platform/ansipath.h"
#include "platform/cp1251.h"
#include "platform/dialogs.h"

#include <memory>
#include <string_view>

namespace editor {
namespace {

// The host's 8-bit text; a null pointer is an empty text.
std::string_view HostText(const char* aText) {
    // Building a string_view from a null pointer is undefined, so a host's null name is looked up
    // as an empty one.
    return aText ? std::string_view(aText) : std::string_view();
}

} // namespace

TPriborLibExp::TPriborLibExp()
    : FTrubLib(catalog::TTrubLib::GetInstance()), FPriborLib(catalog::TPriborLib::GetInstance()),
      FPaths(catalog::TPaths::GetInstance()) {}

TPriborLibExp::~TPriborLibExp() {
    // Closed editor windows refer to the catalog and the settings object: they go first.
    FreeClosedWindows();
    // Once the singletons are freed, the next object or exported call creates fresh ones, which
    // are empty until they are read.
    catalog::TTrubLib::FreeInstance();
    catalog::TPriborLib::FreeInstance();
    catalog::TPaths::FreeInstance();
}

std::int32_t TPriborLibExp::QueryInterface(const TGUID& IID, void** Obj) {
    if (!Obj) return E_POINTER;
    // Both identifiers yield the same pointer, because IPriborLib's table begins with IInterface's
    // three slots.
    if (IID == IPriborLib::IID || IID == IInterface::IID) {
        *Obj = static_cast<IPriborLib*>(this);
        AddRef();
        return S_OK;
    }
    *Obj = nullptr;
    return E_NOINTERFACE;
}

std::int32_t TPriborLibExp::AddRef() {
    return ++FRefCount;
}

std::int32_t TPriborLibExp::Release() {
    // For example, the object is made at 1 and QueryInterface raises it to 2; two releases then
    // return 1 and 0, and the second one deletes the object. The count is kept in a local because
    // this is gone by the return.
    const std::int32_t count = --FRefCount;
    // The host's last reference owns the object.
    if (count == 0) std::unique_ptr<TPriborLibExp>{this};
    return count;
}

void TPriborLibExp::LoadPriborLib() {
    OpenPriborLib(*FPriborLib, *FPaths);
}

bool TPriborLibExp::ExecutePriborLibEdit() {
    return RunPriborLibEdit(*FPriborLib, *FPaths);
}

catalog::TPriborLib* TPriborLibExp::LoadPriborLibEdit() {
    OpenPriborLib(*FPriborLib, *FPaths);
    return FPriborLib;
}

catalog::TTrubLib* TPriborLibExp::LoadTrubLibEdit() {
    OpenTrubLib(*FTrubLib, *FPaths);
    return FTrubLib;
}

bool TPriborLibExp::ExecuteTrubLibEdit() {
    return ShowTrubLibEditMessage();
}

const char* TPriborLibExp::GetPriborLibName() {
    // The pointer refers to the settings object's stored string, so it stays valid only until that
    // path changes or the object is freed.
    return FPaths->PribLib().c_str();
}

const char* TPriborLibExp::GetTrubLibName() {
    return TrubLibNameText();
}

catalog::TPriborClass* TPriborLibExp::GetPriborClassByTipName(const char* aNamePribora, std::int32_t aTip,
                                                              double aFPribSek) {
    return FPriborLib->GetPriborClassByTipName(HostText(aNamePribora), aTip, aFPribSek);
}

catalog::TPriborClass* TPriborLibExp::GetPriborClassByName(const char* aNamePribora, double aFPribSek) {
    return FPriborLib->GetPriborClassByName(HostText(aNamePribora), aFPribSek);
}

const catalog::TPriborLib::TPostavList* TPriborLibExp::PriborPostavList() {
    return &FPriborLib->PriborPostavList();
}

void OpenPriborLib(catalog::TPriborLib& aPriborLib, const catalog::TPaths& aPaths) {
    aPriborLib.Open(platform::AnsiToPath(aPaths.PribLib()));
}

void OpenTrubLib(catalog::TTrubLib& aTrubLib, const catalog::TPaths& aPaths) {
    aTrubLib.Open(aPaths.TrubLib());
}

bool RunPriborLibEdit(catalog::TPriborLib& aPriborLib, catalog::TPaths& aPaths) {
    EnsureApplication();
    // The window stays held after the run ends, and it is freed only once it is closed and
    // FreeClosedWindows runs, or when the application ends.
    auto& window = HoldWindow(std::make_unique<TfrmPriborLibEdit>(nullptr));
    // A catalog that already holds types is edited as it stands, with any unsaved changes, rather
    // than being read again.
    if (aPriborLib.Items().empty()) OpenPriborLib(aPriborLib, aPaths);
    window.SetPriborLib(&aPriborLib);
    window.SetPaths(&aPaths); // shows PribLib in the status bar
    // exec blocks until the dialog closes; its result is ignored and true is always returned.
    window.exec();
    return true;
}

bool ShowTrubLibEditMessage() {
    EnsureApplication();
    platform::CurrentDialogs().ShowMessage("Редактор базы труб не доступен в этой версии.");
    return false;
}

const char* TrubLibNameText() {
    // The text is converted once, at the first call, and the static keeps the returned pointer
    // valid while the library stays loaded.
    static const std::string text = platform::Utf8ToCp1251("Не доступна в этой версии.");
    return text.c_str();
}

} // namespace editor
