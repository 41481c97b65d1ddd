// The 2009 binary device catalog, read only: a 50-byte header, an Int32 count of types, then each
// type as counted texts and numbers followed by its counted rows.
#include "catalog/binaryio.h"
#include "catalog/storage.h"

#include <vector>

namespace catalog {

namespace {

constexpr std::size_t kTypesOffset = 50;

std::uint8_t LowByte(std::int32_t aValue) {
    return static_cast<std::uint8_t>(aValue);
}

} // namespace

bool TStoragePriborLib::Open2009(std::string_view aBytes) {
    // The types are read apart from the catalog, which takes them only once the whole file has
    // been read, so a damaged file leaves the catalog as it was.
    const auto readType = [](BinaryReader& aReader) {
        auto pribor = std::make_unique<TPriborClass>();
        pribor->Setname(aReader.CountedText());
        pribor->SetNameP(aReader.CountedText());
        pribor->SetPostavka(aReader.CountedText());
        pribor->SetAdress(aReader.CountedText());
        pribor->SetKoment(aReader.CountedText());
        pribor->SetTip(aReader.Int32());
        pribor->SetGrup(LowByte(aReader.Int32()));
        pribor->SetOtvod(LowByte(aReader.Int32()));
        pribor->SetHod(LowByte(aReader.Int32()));
        pribor->SetDyPatrubka(aReader.Int32());
        pribor->SetA(aReader.Float64());
        pribor->SetDTm(aReader.Float64());
        pribor->SetG(aReader.Float64());
        pribor->Setbeta1(aReader.Float64());
        pribor->Setbeta2(aReader.Float64());
        pribor->Setbeta3(aReader.Float64());
        pribor->SetMatTrub(LowByte(aReader.Int32()));
        pribor->SetIzgTerm(LowByte(aReader.Int32()));
        pribor->SetTipTerm1Tr(LowByte(aReader.Int32()));
        pribor->SetTipTerm2Tr(LowByte(aReader.Int32()));
        pribor->SetColJarus(aReader.Int32());
        pribor->SetKMSsek14(aReader.Float64());
        pribor->SetKMSsek13_19(aReader.Float64());
        pribor->SetKMSsek20(aReader.Float64());
        pribor->N() = ReadNapr(aReader);
        pribor->m() = ReadNapr(aReader);
        pribor->c() = ReadNapr(aReader);
        pribor->p() = ReadNapr(aReader);
        pribor->ag() = ReadNapr(aReader);
        pribor->SetDy(aReader.Int32());
        pribor->SetVisible(aReader.Int32() == 1);
        for (std::int32_t rows = aReader.Int32(), i = 0; i < rows; ++i) {
            TPriborStr& row = *pribor->Add(false);
            row.SetName(aReader.CountedText());
            row.SetGlub(aReader.Float64());
            row.SetMas(aReader.Float64());
            row.SetKwt(KwtFromRec(aReader.Float64()));
            row.SetLitr(aReader.Float64());
            row.SetDlina(aReader.Float64());
            row.SetVisota(aReader.Float64());
            row.SetProhodnoi(aReader.Int32() == 1);
        }
        return pribor;
    };

    BinaryReader reader(aBytes);
    reader.Seek(kTypesOffset);
    std::vector<std::unique_ptr<TPriborClass>> read;
    for (std::int32_t count = reader.Int32(), i = 0; i < count; ++i)
        read.push_back(readType(reader));

    FData->SetItems(std::make_unique<TPriborClassList>());
    for (const auto& pribor : read) {
        // Assign carries every field of this layout but Visible, and rows come as new ones
        // (Tip 0, Enabled true), as this layout keeps neither.
        TPriborClass& added = *FData->Add();
        added.Assign(*pribor);
        added.SetVisible(pribor->Visible());
    }
    return true;
}

} // namespace catalog
