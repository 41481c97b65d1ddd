// The XML document of a device catalog, well-formed or not, read through the whole compressed
// path: the read ends with a catalog or a CatalogError, and the decimal separator is the comma
// whenever the document was reached.
#include "catalog/catalogerror.h"
#include "catalog/priborlib.h"
#include "catalog/storage.h"
#include "platform/numformat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Storage = catalog::TStorage<catalog::TPriborLib>;
    std::string compressed;
    Storage::ComressStream(std::string_view(reinterpret_cast<const char*>(data), size), compressed,
                           catalog::TCompressionLevel::clFastest);
    const auto lib = catalog::TPriborLib::NewInstance();
    platform::SetDecimalSeparator('.');
    try {
        catalog::TStoragePriborLib(*lib).LoadBytes(compressed, "fuzz");
        if (platform::DecimalSeparator() != ',') std::abort();
    } catch (const catalog::CatalogError&) {
    }
    lib->Update();
    return 0;
}
