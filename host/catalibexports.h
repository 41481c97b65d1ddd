// The eight exports of catalib, resolved by name in a library loaded with dlopen, as the host
// program does.
#pragma once

#include "editor/catalib/ipriborlib.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace host {

struct TExports {
    editor::TGetPriborLibExp GetPriborLibExp;
    editor::TLoadPriborLib LoadPriborLib;
    editor::TGetTrubLibName GetTrubLibName;
    editor::TGetPriborLibName GetPriborLibName;
    editor::TExecuteTrubLibEdit ExecuteTrubLibEdit;
    editor::TLoadTrubLibEdit LoadTrubLibEdit;
    editor::TLoadPriborLibEdit LoadPriborLibEdit;
    editor::TExecutePriborLibEdit ExecutePriborLibEdit;
};

template <class F> void Resolve(void* aLibrary, const char* aName, F& aFunction) {
    aFunction = reinterpret_cast<F>(dlsym(aLibrary, aName));
    if (!aFunction) throw std::runtime_error(std::string("the library has no export ") + aName);
}

// Raises std::runtime_error naming an export the library lacks.
inline TExports ResolveExports(void* aLibrary) {
    TExports e{};
    Resolve(aLibrary, "GetPriborLibExp", e.GetPriborLibExp);
    Resolve(aLibrary, "LoadPriborLib", e.LoadPriborLib);
    Resolve(aLibrary, "GetTrubLibName", e.GetTrubLibName);
    Resolve(aLibrary, "GetPriborLibName", e.GetPriborLibName);
    Resolve(aLibrary, "ExecuteTrubLibEdit", e.ExecuteTrubLibEdit);
    Resolve(aLibrary, "LoadTrubLibEdit", e.LoadTrubLibEdit);
    Resolve(aLibrary, "LoadPriborLibEdit", e.LoadPriborLibEdit);
    Resolve(aLibrary, "ExecutePriborLibEdit", e.ExecutePriborLibEdit);
    return e;
}

} // namespace host
