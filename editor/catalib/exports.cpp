// The eight functions the host resolves by name; the only symbols the library shows. Failures
// pass to the host as C++ exceptions, as they come.
#include "editor/catalib/priborlibexp.h"

#include <memory>

// C linkage makes each symbol its plain name for lookup by name, and default visibility exports it
// even when other symbols are hidden.
#define CATALIB_EXPORT extern "C" __attribute__((visibility("default")))

using catalog::TPaths;
using catalog::TPriborLib;
using catalog::TTrubLib;

// Returns a new object holding one reference, which becomes the caller's; its last Release frees
// the three singletons.
CATALIB_EXPORT editor::IPriborLib* GetPriborLibExp() {
    return std::make_unique<editor::TPriborLibExp>().release();
}

CATALIB_EXPORT void LoadPriborLib() {
    TPaths& paths = *TPaths::GetInstance();
    editor::OpenPriborLib(*TPriborLib::GetInstance(), paths);
}

CATALIB_EXPORT const char* GetTrubLibName() {
    return editor::TrubLibNameText();
}

CATALIB_EXPORT const char* GetPriborLibName() {
    // This points into the settings singleton's string, created here if missing.
    return TPaths::GetInstance()->PribLib().c_str();
}

CATALIB_EXPORT bool ExecuteTrubLibEdit() {
    return editor::ShowTrubLibEditMessage();
}

// Takes the singleton, creating it where missing, reads it from the configured file and then
// returns it; a failed read passes out as an exception.
CATALIB_EXPORT TTrubLib* LoadTrubLibEdit() {
    TTrubLib* trubLib = TTrubLib::GetInstance();
    editor::OpenTrubLib(*trubLib, *TPaths::GetInstance());
    return trubLib;
}

CATALIB_EXPORT TPriborLib* LoadPriborLibEdit() {
    TPriborLib* priborLib = TPriborLib::GetInstance();
    editor::OpenPriborLib(*priborLib, *TPaths::GetInstance());
    return priborLib;
}

CATALIB_EXPORT bool ExecutePriborLibEdit() {
    TPriborLib& priborLib = *TPriborLib::GetInstance();
    return editor::RunPriborLibEdit(priborLib, *TPaths::GetInstance());
}
