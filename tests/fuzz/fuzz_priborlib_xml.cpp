// The XML document of a device catalog, well-formed or not, read through the whole compressed
// path: the read ends with a catalog or a CatalogError, and the decimal separator is the comma
// whenever the document was reached. A document that begins as the writer's do is read in one pass
// over its text when it can be; the document parser, given the same text after a byte-order mark,
// must read the same values to the last bit, the same error and the same catalog after it.
#include "catalog/catalogerror.h"
#include "catalog/priborlib.h"
#include "catalog/storage.h"
#include "platform/numformat.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace {

struct Read {
    std::unique_ptr<catalog::TPriborLib> lib = catalog::TPriborLib::NewInstance();
    std::string error;
    char separator = 0;
};

// The document read through the compressed path; nothing when it would not reach the XML reader.
std::optional<Read> ReadDocument(std::string_view aXml) {
    using Storage = catalog::TStorage<catalog::TPriborLib>;
    std::string compressed;
    Storage::ComressStream(aXml, compressed, catalog::TCompressionLevel::clFastest);
    // A compressed text whose bytes happen to hold a binary layout's mark goes to that layout's
    // reader, not to the XML reader.
    if (catalog::TStoragePriborLib::LayoutOf(compressed) != catalog::TStoragePriborLib::TLayout::Xml)
        return std::nullopt;
    Read read;
    platform::SetDecimalSeparator('.');
    try {
        catalog::TStoragePriborLib(*read.lib).LoadBytes(compressed, "fuzz");
        if (platform::DecimalSeparator() != ',') std::abort();
    } catch (const catalog::CatalogError& error) {
        read.error = error.what();
    }
    read.separator = platform::DecimalSeparator();
    return read;
}

bool Same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool Same(const catalog::PropertyValue& a, const catalog::PropertyValue& b) {
    if (std::holds_alternative<double>(a) && std::holds_alternative<double>(b))
        return Same(std::get<double>(a), std::get<double>(b));
    return a == b;
}

template <class T> bool SameProperties(const T& a, const T& b) {
    for (const auto& property : T::Properties().All())
        if (property.kind != catalog::PropertyKind::Object && !Same(property.get(a), property.get(b))) return false;
    return true;
}

bool SameCatalog(const catalog::TPriborLib& a, const catalog::TPriborLib& b) {
    if (!Same(a.TimeChange(), b.TimeChange()) || a.Author() != b.Author() || a.Komentary() != b.Komentary() ||
        a.Items().size() != b.Items().size())
        return false;
    for (std::size_t i = 0; i < a.Items().size(); ++i) {
        const catalog::TPriborClass &ta = *a.Items()[i], &tb = *b.Items()[i];
        if (!SameProperties(ta, tb) || ta.Items().size() != tb.Items().size()) return false;
        for (auto triple : {&catalog::TPriborClass::N, &catalog::TPriborClass::m, &catalog::TPriborClass::c,
                            &catalog::TPriborClass::p, &catalog::TPriborClass::ag})
            if (!Same((ta.*triple)().Vniz, (tb.*triple)().Vniz) || !Same((ta.*triple)().Vverx, (tb.*triple)().Vverx) ||
                !Same((ta.*triple)().NizNiz, (tb.*triple)().NizNiz))
                return false;
        for (std::size_t r = 0; r < ta.Items().size(); ++r)
            if (!SameProperties(*ta.Items()[r], *tb.Items()[r])) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    std::optional<Read> first = ReadDocument(xml);
    if (!first) return 0;
    Read& read = *first;
    read.lib->Update();
    if (xml.starts_with("<?xml version=\"1.0\"?>")) {
        const std::optional<Read> second = ReadDocument("\xEF\xBB\xBF" + std::string(xml));
        if (!second) return 0;
        const Read& parsed = *second;
        // Offsets of parse errors count the mark; such texts went to the parser both times.
        const bool parseError = read.error.find("ошибка XML") != std::string::npos;
        if ((read.error.empty() != parsed.error.empty()) || (!parseError && read.error != parsed.error) ||
            read.separator != parsed.separator || !SameCatalog(*read.lib, *parsed.lib))
            std::abort();
    }
    return 0;
}
