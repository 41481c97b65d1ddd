// The first device and pipe catalog: written from the tables of this folder through the catalogs'
// own writers, and installed into the user's "Base" folder when the user has no catalog there.
//
// Usage: firstcatalog write DATA_DIR OUT_DIR   (pribor.csv, trub.csv -> Pribor.libx, Trub.lib)
//        firstcatalog install OUT_DIR          (copies each catalog the Base folder lacks)
#include "catalog/paths.h"
#include "catalog/priborlib.h"
#include "catalog/trublib.h"
#include "editor/csvtable.h"
#include "platform/cp1251.h"
#include "platform/numformat.h"

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using editor::TImportRow;

double Number(const std::string& aText) {
    return platform::StrToFloat(aText);
}

std::int32_t Whole(const std::string& aText) {
    long long value = 0;
    if (!platform::TryStrToInt(aText, value) || value < 0 || value > std::numeric_limits<std::int32_t>::max())
        throw std::runtime_error("not a whole number: " + platform::Cp1251ToUtf8(aText));
    return static_cast<std::int32_t>(value);
}

// Walks a table: "тип" lines with aTypeFields fields start a type, "размер" lines with aSizeFields
// fields add a size to it; "#" lines and empty lines are skipped. Errors name the file and line.
void ReadTable(const fs::path& aFile, std::size_t aTypeFields, std::size_t aSizeFields,
               const std::function<void(const TImportRow&)>& aType,
               const std::function<void(const TImportRow&)>& aSize) {
    static const std::string kType = platform::Utf8ToCp1251("тип");
    static const std::string kSize = platform::Utf8ToCp1251("размер");
    const editor::TImportTable table = editor::ReadImportTable(aFile);
    bool inType = false;
    for (std::size_t line = 0; line < table.size(); ++line) {
        const TImportRow& row = table[line];
        try {
            if (row[0].empty() || row[0].starts_with('#')) continue;
            const bool type = row[0] == kType;
            if (!type && row[0] != kSize)
                throw std::runtime_error("a line begins with neither тип nor размер");
            if (row.size() != (type ? aTypeFields : aSizeFields))
                throw std::runtime_error("wrong number of fields");
            if (!type && !inType) throw std::runtime_error("a size before any type");
            type ? aType(row) : aSize(row);
            inType = true;
        } catch (const std::exception& error) {
            throw std::runtime_error(aFile.string() + ", line " + std::to_string(line + 1) + ": " +
                                     error.what());
        }
    }
}

void WritePriborLib(const fs::path& aTable, const fs::path& aFile) {
    const std::unique_ptr<catalog::TPriborLib> lib = catalog::TPriborLib::NewInstance();
    catalog::TPriborClass* type = nullptr;
    ReadTable(
        aTable, 9, 8,
        [&](const TImportRow& f) {
            type = lib->Add();
            type->SetPostavka(f[1]);
            type->SetNameP(f[2]);
            type->Setname(f[3]);
            if (Whole(f[4]) != 0)
                type->SetSekcPribor(true);
            else
                type->SetTip(lib->NewNumberTip());
            type->SetGrup(static_cast<std::uint8_t>(Whole(f[5])));
            type->SetMatTrub(static_cast<std::uint8_t>(Whole(f[6])));
            type->SetDyPatrubka(Whole(f[7]));
            type->SetKoment(f[8]);
        },
        [&](const TImportRow& f) {
            catalog::TPriborStr& row = *type->Add(false);
            row.SetTip(type->Tip());
            row.SetName(f[1]);
            row.SetKwt(Number(f[2]));
            row.SetVisota(Number(f[3]));
            row.SetDlina(Number(f[4]));
            row.SetGlub(Number(f[5]));
            row.SetMas(Number(f[6]));
            row.SetLitr(Number(f[7]));
        });
    fs::remove(aFile); // a rebuilt catalog, not a user's file: no ".bak" beside it
    lib->Save(aFile);
}

void WriteTrubLib(const fs::path& aTable, const fs::path& aFile) {
    catalog::TTrubLib& lib = *catalog::TTrubLib::GetInstance();
    catalog::TTrubClass* type = nullptr;
    ReadTable(
        aTable, 4, 6,
        [&](const TImportRow& f) {
            type = lib.Add();
            type->Setname(f[1]);
            type->SetPost(f[2]);
            type->SetSherohow(static_cast<float>(Number(f[3])));
        },
        [&](const TImportRow& f) {
            catalog::TTrubStr& row = *type->Add();
            row.SetDy(Whole(f[1]));
            row.SetNarDy(Number(f[2]));
            row.SetTolSten(Number(f[3]));
            row.SetMassa(Number(f[4]));
            row.SetGost(f[5]);
            row.SetNMater(type->NMater());
            row.SetIspolz(true);
            row.GetRasD();
        });
    lib.Save(aFile.string());
}

// Copies aSource into aBase unless the user has a catalog there under any of aNames (the settings
// object looks for the first of them first); never replaces a file.
void Install(const fs::path& aSource, const fs::path& aBase, std::initializer_list<const char*> aNames) {
    for (const char* name : aNames) {
        if (fs::exists(aBase / name)) {
            std::cout << "firstcatalog: keeping " << (aBase / name).string() << '\n';
            return;
        }
    }
    fs::copy_file(aSource, aBase / aSource.filename(), fs::copy_options::none);
    std::cout << "firstcatalog: installed " << (aBase / aSource.filename()).string() << '\n';
}

int Usage() {
    std::cerr << "usage: firstcatalog write DATA_DIR OUT_DIR | firstcatalog install OUT_DIR\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "write" && argc == 4) {
            platform::SetDecimalSeparator('.');
            const fs::path out = argv[3];
            fs::create_directories(out);
            WritePriborLib(fs::path(argv[2]) / "pribor.csv", out / "Pribor.libx");
            WriteTrubLib(fs::path(argv[2]) / "trub.csv", out / "Trub.lib");
        } else if (command == "install" && argc == 3) {
            const fs::path base = catalog::TPaths::GetUserPath() / "Base";
            fs::create_directories(base);
            Install(fs::path(argv[2]) / "Pribor.libx", base, {"Pribor.libx", "Pribor.lib"});
            Install(fs::path(argv[2]) / "Trub.lib", base, {"Trub.libx", "Trub.lib"});
        } else {
            return Usage();
        }
    } catch (const std::exception& error) {
        std::cerr << "firstcatalog: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
