// Pipe catalog files of either layout, whole or damaged: the reader ends with a catalog or a
// CatalogError, never reading outside the bytes, and whatever it read saves and loads unchanged.
#include "catalog/catalogerror.h"
#include "catalog/trubfile.h"
#include "catalog/trublib.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    catalog::TTrubLib& lib = *catalog::TTrubLib::GetInstance();
    try {
        catalog::ReadTrubFile(lib, std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    } catch (const catalog::CatalogError&) {
        // The types read before the fault stay; they must save and load like any others.
    }
    const std::string image = catalog::TrubFileImage(lib);
    catalog::ReadTrubFile(lib, image, "image");
    if (catalog::TrubFileImage(lib) != image) std::abort();
    return 0;
}
