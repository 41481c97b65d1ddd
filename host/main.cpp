// The stand-in for the host program: loads catalib by file name, resolves its exports by name and
// opens the device-catalog editor, or prints what the catalogs hold and looks types up through
// IPriborLib. Catalog texts are code page 1251 and are printed as UTF-8.
//
// Usage: catalib_host [--summary | --find NAME [--tip N] [--sections S]] LIBRARY
#include "catalog/trublib.h"
#include "host/catalibexports.h"
#include "platform/cp1251.h"
#include "platform/display.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using namespace editor;

// Catalog texts as UTF-8, and outside text as the library converts all of it.
std::string FromCatalog(std::string_view aText) {
    return platform::Cp1251ToUtf8(aText);
}

std::string ToCatalog(std::string_view aText) {
    return platform::Utf8ToCp1251(aText);
}

// The host's one interface reference, released when the work ends: that frees the catalogs and
// writes a device catalog path changed in the editor back to the registry.
struct TRelease {
    void operator()(IPriborLib* aLib) const { aLib->Release(); }
};
using TPriborLibRef = std::unique_ptr<IPriborLib, TRelease>;

void PrintSummary(IPriborLib& aLib) {
    std::cout << "Каталог приборов: " << aLib.GetPriborLibName() << '\n';
    const catalog::TPriborLib& pribor = *aLib.LoadPriborLibEdit();
    std::size_t rows = 0;
    for (const auto& type : pribor.Items())
        rows += type->Items().size();
    const catalog::TPriborLib::TPostavList& groups = *aLib.PriborPostavList();
    std::cout << "Поставщиков: " << groups.size() << ", типов: " << pribor.Items().size()
              << ", размеров: " << rows << '\n';
    for (const auto& group : groups)
        std::cout << "  " << FromCatalog(group->Name) << ": типов " << group->Items.size() << '\n';
    const catalog::TTrubLib& trub = *aLib.LoadTrubLibEdit();
    std::cout << "Каталог труб: " << trub.FileName() << '\n';
    for (const auto& type : trub.Items())
        std::cout << "  " << FromCatalog(type->name()) << " (" << FromCatalog(type->Post()) << "): размеров "
                  << type->Items().size() << '\n';
}

void PrintType(const char* aLookup, const catalog::TPriborClass* aType) {
    std::cout << aLookup << ": ";
    if (!aType) {
        std::cout << "не найден\n";
        return;
    }
    std::cout << FromCatalog(aType->NameP()) << " (" << FromCatalog(aType->Postavka()) << ", ТИП "
              << aType->Tip() << ", размеров " << aType->Items().size() << ")\n";
}

// Whether a text has characters that become '?' in a catalog text.
bool CatalogLacks(std::string_view aText) {
    return std::ranges::count(aText, '?') != std::ranges::count(ToCatalog(aText), '?');
}

// The characters of a UTF-8 text that catalog texts (code page 1251) cannot hold, blank-separated;
// a character takes the marks that compose with it into one catalog character.
std::string CharactersCatalogLacks(std::string_view aText) {
    std::string lacking;
    const auto add = [&](std::string_view aCharacter) {
        if (CatalogLacks(aCharacter)) lacking.append(lacking.empty() ? "" : " ").append(aCharacter);
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < aText.size();) {
        const auto lead = static_cast<unsigned char>(aText[i]);
        const std::size_t next = i + (lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4);
        if (i > start && ToCatalog(aText.substr(start, next - start)).size() !=
                             ToCatalog(aText.substr(start, i - start)).size()) {
            add(aText.substr(start, i - start));
            start = i;
        }
        i = next;
    }
    if (start < aText.size()) add(aText.substr(start));
    return lacking;
}

void Find(IPriborLib& aLib, const std::string& aName, std::int32_t aTip, double aSections) {
    // Dropping such characters would look up another name.
    if (const std::string lacking = CharactersCatalogLacks(aName); !lacking.empty())
        throw std::runtime_error(
            "the name \"" + aName +
            "\" holds characters that catalog texts (code page 1251) cannot hold: " + lacking);
    aLib.LoadPriborLib();
    const std::string name = ToCatalog(aName);
    PrintType("По наименованию", aLib.GetPriborClassByName(name.c_str(), aSections));
    PrintType("По ТИПу и наименованию", aLib.GetPriborClassByTipName(name.c_str(), aTip, aSections));
}

int Usage() {
    std::cerr << "usage: catalib_host [--summary | --find NAME [--tip N] [--sections S]] LIBRARY\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    enum class Mode { Editor, Summary, Find } mode = Mode::Editor;
    std::string name, library;
    std::int32_t tip = 0;
    double sections = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--summary")
            mode = Mode::Summary;
        else if (arg == "--find" && hasValue)
            mode = Mode::Find, name = argv[++i];
        else if (arg == "--tip" && hasValue)
            tip = std::atoi(argv[++i]);
        else if (arg == "--sections" && hasValue)
            sections = std::atof(argv[++i]);
        else if (library.empty() && !arg.starts_with("--"))
            library = arg;
        else
            return Usage();
    }
    if (library.empty()) return Usage();

    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::cerr << "catalib_host: " << dlerror() << '\n';
        return 1;
    }
    int status = 0;
    try {
        const host::TExports exports = host::ResolveExports(handle);
        const TPriborLibRef lib(exports.GetPriborLibExp());
        if (const std::string why = mode == Mode::Editor ? platform::WhyNoDisplay() : ""; !why.empty()) {
            std::cout << "catalib_host: no display (" << why
                      << "), so the editor cannot open; the catalogs hold:\n";
            mode = Mode::Summary;
        }
        switch (mode) {
        case Mode::Editor:
            exports.ExecutePriborLibEdit();
            break;
        case Mode::Summary:
            PrintSummary(*lib);
            break;
        case Mode::Find:
            Find(*lib, name, tip, sections);
            break;
        }
    } catch (const std::exception& error) {
        std::cerr << "catalib_host: " << error.what() << '\n';
        status = 1;
    }
    dlclose(handle);
    return status;
}
