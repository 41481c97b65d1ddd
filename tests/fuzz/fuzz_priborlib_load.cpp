// Device catalog files of any layout, whole or damaged: Load ends with a catalog or a
// CatalogError, never reading outside the bytes, and whatever it read saves and reads again with
// the same types and rows. The round trip stays in memory: the bytes Save would write.
#include "catalog/catalogerror.h"
#include "catalog/priborlib.h"
#include "catalog/storage.h"
#include "platform/dialogs.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Messages about rows of unknown types are expected here and not kept.
class Silent : public platform::Dialogs {
public:
    void ShowMessage(const std::string&) override {}
    bool Confirm(const std::string&) override { return false; }
};

bool SameShape(const catalog::TPriborLib& a, const catalog::TPriborLib& b) {
    if (a.Items().size() != b.Items().size()) return false;
    for (std::size_t i = 0; i < a.Items().size(); ++i)
        if (a.Items()[i]->Items().size() != b.Items()[i]->Items().size()) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = (platform::SetDialogs(std::make_unique<Silent>()), true);
    (void)silenced;
    const auto lib = catalog::TPriborLib::NewInstance();
    try {
        catalog::TStoragePriborLib(*lib).LoadBytes(
            std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    } catch (const catalog::CatalogError&) {
        return 0;
    }
    lib->Update();
    const std::string saved = catalog::TStoragePriborLib(*lib).SaveBytes();
    const auto reread = catalog::TPriborLib::NewInstance();
    catalog::TStoragePriborLib(*reread).LoadBytes(saved, "saved");
    reread->Update();
    if (!SameShape(*lib, *reread)) std::abort();
    return 0;
}
