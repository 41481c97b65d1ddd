// The library's side of its host interface: the object behind IPriborLib and the work that the
// exported functions and its methods share.
#pragma once

#include "catalog/paths.h"
#include "catalog/priborlib.h"
#include "catalog/trublib.h"
#include "editor/catalib/ipriborlib.h"

namespace editor {

// IPriborLib over the three process-wide objects, taken when it is made; its last release frees
// them (pipe catalog, device catalog, settings object), so the next call gets fresh ones.
class TPriborLibExp final : public IPriborLib {
public:
    // Takes (creating where missing) the pipe catalog, the device catalog and the settings
    // object, in that order; one reference, the caller's.
    TPriborLibExp();
    virtual ~TPriborLibExp();
    TPriborLibExp(const TPriborLibExp&) = delete;
    TPriborLibExp& operator=(const TPriborLibExp&) = delete;

    std::int32_t QueryInterface(const TGUID& IID, void** Obj) override;
    std::int32_t AddRef() override;
    std::int32_t Release() override;

    void LoadPriborLib() override;
    bool ExecutePriborLibEdit() override;
    catalog::TPriborLib* LoadPriborLibEdit() override;
    catalog::TTrubLib* LoadTrubLibEdit() override;
    bool ExecuteTrubLibEdit() override;
    const char* GetPriborLibName() override;
    const char* GetTrubLibName() override;
    catalog::TPriborClass* GetPriborClassByTipName(const char* aNamePribora, std::int32_t aTip,
                                                   double aFPribSek) override;
    catalog::TPriborClass* GetPriborClassByName(const char* aNamePribora, double aFPribSek) override;
    const catalog::TPriborLib::TPostavList* PriborPostavList() override;

private:
    std::int32_t FRefCount = 1;
    catalog::TTrubLib* FTrubLib;
    catalog::TPriborLib* FPriborLib;
    catalog::TPaths* FPaths;
};

// Reads the device catalog from the settings object's PribLib; failures pass to the caller.
void OpenPriborLib(catalog::TPriborLib& aPriborLib, const catalog::TPaths& aPaths);
// Reads the pipe catalog from the settings object's TrubLib; failures pass to the caller.
void OpenTrubLib(catalog::TTrubLib& aTrubLib, const catalog::TPaths& aPaths);
// Runs the catalog editor: a new window held by the application, the catalog read first when it
// holds no type, the path in the status bar, shown modally. A failed read leaves the window unshown.
bool RunPriborLibEdit(catalog::TPriborLib& aPriborLib, catalog::TPaths& aPaths);
// Tells the user that there is no pipe catalog editor, in a modal box.
bool ShowTrubLibEditMessage();
// "Не доступна в этой версии." in code page 1251, valid while the library is loaded.
const char* TrubLibNameText();

} // namespace editor
