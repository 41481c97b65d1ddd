// The old binary device catalog: a 110-byte header, then entries of a three-byte separator and
// fixed-size records: "@@@" a type, "***" a row of the first type with the row's Tip, "###" a
// sectional type with its only row.
#include "catalog/binaryio.h"
#include "catalog/storage.h"
#include "platform/cp1251.h"

#include <unordered_map>

namespace catalog {

namespace {

// The header takes 110 bytes on disk. SaveOld writes the header text and pads the rest with zeros,
// so the text must not be longer than this. CheckEntries and OpenOld seek past it without reading
// it.
constexpr std::size_t kHeaderSize = 110;
// The zero runs in TPriborClassRec::Write and Read pad each record to exactly these byte counts. A
// field that is added or resized must keep the sum, or CheckEntries will lose step with the
// entries.
constexpr std::size_t kClassRecSize = 520;
constexpr std::size_t kRowRecSize = 184;
// A separator is three equal characters when written, for example "@@@" before a type record.
// ReadSeparator looks only at the middle one.
constexpr std::size_t kSeparatorSize = 3;
constexpr char kTypeSeparator = '@';
constexpr char kRowSeparator = '*';
constexpr char kSectionSeparator = '#';
// This is the capacity passed to ShortString for names, supplier, comment and row name. Adress has
// its own, larger capacity.
constexpr std::size_t kNameCapacity = 60;
constexpr std::size_t kAdressCapacity = 100;
// PriborStrFromRec compares the upper-cased last byte of a row name with this byte to set the
// row's Prohodnoi flag.
constexpr char kCyrillicCapitalPe = '\xCF';

// The text is converted to code page 1251 once and kept for the life of the process. SaveOld calls
// this twice and relies on both calls giving the same bytes.
const std::string& HeaderText() {
    static const std::string text =
        platform::Utf8ToCp1251("Pribor.lib for Velta32(7.0)База нагревательных приборов Цех Velta2006 "
                               "каталог для систем отопления 7.0");
    return text;
}

// Bytes an entry takes after its separator; 0 for a separator the layout does not know.
std::size_t EntrySize(char aSeparator) {
    // A sectional entry carries a type record followed directly by its one row, so it spans 520 +
    // 184 = 704 bytes.
    switch (aSeparator) {
    case kTypeSeparator:
        return kClassRecSize;
    case kRowSeparator:
        return kRowRecSize;
    case kSectionSeparator:
        return kClassRecSize + kRowRecSize;
    default:
        return 0;
    }
}

// The middle byte of the next separator.
char ReadSeparator(BinaryReader& aReader) {
    // Reading all three bytes moves the reader past the separator, so the record that follows
    // starts at the current position.
    return aReader.Bytes(kSeparatorSize)[1];
}

// Entries are of fixed size, so the whole file is checked before the catalog is touched.
void CheckEntries(std::string_view aBytes) {
    BinaryReader reader(aBytes);
    reader.Seek(kHeaderSize);
    while (!reader.AtEnd()) {
        // Each record is skipped by size without being decoded, so this pass only proves that
        // every separator is known.
        const std::size_t size = EntrySize(ReadSeparator(reader));
        if (size == 0) reader.Fail("неизвестный разделитель");
        reader.Bytes(size);
    }
}

} // namespace

// One device type, 520 bytes.
struct TPriborClassRec {
    // SaveOld overwrites this with the Tip of the type's first row, or with kSectionTip for a
    // sectional type.
    std::uint16_t Tip = 0;
    std::string NameP;
    std::string Postavka;
    std::uint8_t Grup = 0;
    std::uint8_t Otvod = 0;
    std::uint8_t Hod = 0;
    std::uint8_t Dy = 0;
    double A = 0;
    double DTm = 0;
    double G = 0;
    double beta1 = 0;
    double beta2 = 0;
    double beta3 = 0;
    // The five triples are stored in this order, N, m, c, p, ag, by both Write and Read.
    TNaprC N, m, c, p, ag;
    std::uint8_t MatTrub = 0;
    std::uint8_t IzgTerm = 0;
    std::uint8_t TipTerm1Tr = 0;
    std::uint8_t TipTerm2Tr = 0;
    std::int32_t DyPatrubka = 0;
    std::int32_t ColJarus = 0;
    double KMSsek14 = 0;
    double KMSsek13_19 = 0;
    double KMSsek20 = 0;
    std::string Koment;
    std::string Adress;

    // The order of the calls is the byte layout. Read must mirror every call here one for one, and
    // each Zeros run is matched there by a skipped Bytes run of the same length.
    void Write(BinaryWriter& aWriter) const {
        aWriter.UInt16(Tip);
        aWriter.ShortString(NameP, kNameCapacity);
        aWriter.ShortString(Postavka, kNameCapacity);
        for (std::uint8_t value : {Grup, Otvod, Hod, Dy})
            aWriter.Byte(value);
        for (double value : {A, DTm, G, beta1, beta2, beta3})
            aWriter.Float64(value);
        for (const TNaprC* napr : {&N, &m, &c, &p, &ag})
            WriteNapr(aWriter, *napr);
        for (std::uint8_t value : {MatTrub, IzgTerm, TipTerm1Tr, TipTerm2Tr})
            aWriter.Byte(value);
        aWriter.Int32(DyPatrubka);
        aWriter.Int32(ColJarus);
        aWriter.Zeros(12);
        for (double value : {KMSsek14, KMSsek13_19, KMSsek20})
            aWriter.Float64(value);
        aWriter.Zeros(8);
        aWriter.ShortString(Koment, kNameCapacity);
        aWriter.ShortString(Adress, kAdressCapacity);
        aWriter.Zeros(6);
    }

    // Reserved runs are read and thrown away, so whatever they hold in a file is not kept.
    static TPriborClassRec Read(BinaryReader& aReader) {
        TPriborClassRec rec;
        rec.Tip = aReader.UInt16();
        rec.NameP = aReader.ShortString(kNameCapacity);
        rec.Postavka = aReader.ShortString(kNameCapacity);
        for (std::uint8_t* value : {&rec.Grup, &rec.Otvod, &rec.Hod, &rec.Dy})
            *value = aReader.Byte();
        for (double* value : {&rec.A, &rec.DTm, &rec.G, &rec.beta1, &rec.beta2, &rec.beta3})
            *value = aReader.Float64();
        for (TNaprC* napr : {&rec.N, &rec.m, &rec.c, &rec.p, &rec.ag})
            *napr = ReadNapr(aReader);
        for (std::uint8_t* value : {&rec.MatTrub, &rec.IzgTerm, &rec.TipTerm1Tr, &rec.TipTerm2Tr})
            *value = aReader.Byte();
        rec.DyPatrubka = aReader.Int32();
        rec.ColJarus = aReader.Int32();
        aReader.Bytes(12);
        for (double* value : {&rec.KMSsek14, &rec.KMSsek13_19, &rec.KMSsek20})
            *value = aReader.Float64();
        aReader.Bytes(8);
        rec.Koment = aReader.ShortString(kNameCapacity);
        rec.Adress = aReader.ShortString(kAdressCapacity);
        aReader.Bytes(6);
        return rec;
    }
};

// One size row, 184 bytes; the reserved fields are zero.
struct TPriborRecNew {
    std::uint16_t Tip = 0;
    // Reading passes this through KwtFromRec, while writing stores the row's Kwt unchanged.
    double Kwt = 0;
    // This holds the row's Dlina, both when written and when read back.
    double Shirina = 0;
    double Visota = 0;
    double Glub = 0;
    double Mas = 0;
    double Litr = 0;
    std::string Name;

    void Write(BinaryWriter& aWriter) const {
        aWriter.UInt16(Tip);
        aWriter.Zeros(22);
        for (double value : {Kwt, Shirina, Visota, Glub, Mas, Litr})
            aWriter.Float64(value);
        aWriter.Zeros(48);
        aWriter.ShortString(Name, kNameCapacity);
        aWriter.Zeros(3);
    }

    static TPriborRecNew Read(BinaryReader& aReader) {
        TPriborRecNew rec;
        rec.Tip = aReader.UInt16();
        aReader.Bytes(22);
        for (double* value : {&rec.Kwt, &rec.Shirina, &rec.Visota, &rec.Glub, &rec.Mas, &rec.Litr})
            *value = aReader.Float64();
        aReader.Bytes(48);
        rec.Name = aReader.ShortString(kNameCapacity);
        aReader.Bytes(3);
        return rec;
    }
};

// The catalog is always written with the ".lib" extension; for example "base.libx" is saved as
// "base.lib".
void TStoragePriborLib::SaveOld(const std::filesystem::path& aFileName) {
    std::filesystem::path output = aFileName;
    output.replace_extension(".lib");
    BinaryWriter writer;
    writer.Raw(HeaderText());
    writer.Zeros(kHeaderSize - HeaderText().size());
    // Types with rows first, each typed by its first row; the sectional types last, with their
    // first row only.
    for (const auto& pribor : FData->Items()) {
        // A type without rows is not written at all, and sectional types wait for the second pass.
        if (pribor->SekcPribor() || pribor->Items().empty()) continue;
        writer.Raw(std::string(kSeparatorSize, kTypeSeparator));
        TPriborClassRec rec = PriborClassToRec(*pribor);
        // When the file is read back, a "***" row joins the first type carrying the row's Tip. The
        // type is therefore stamped with its first row's Tip, so that at least that row comes back
        // under it.
        rec.Tip = static_cast<std::uint16_t>(pribor->Items().front()->Tip());
        rec.Write(writer);
        for (const auto& row : pribor->Items()) {
            writer.Raw(std::string(kSeparatorSize, kRowSeparator));
            PriborStrToRec(*row).Write(writer);
        }
    }
    for (const auto& pribor : FData->Items()) {
        if (!pribor->SekcPribor()) continue;
        // The kept type's Tip is set before the empty check, so every sectional type leaves this
        // method with kSectionTip, even one that is not written.
        pribor->SetTip(kSectionTip);
        if (pribor->Items().empty()) continue;
        writer.Raw(std::string(kSeparatorSize, kSectionSeparator));
        PriborClassToRec(*pribor).Write(writer);
        // Only the first row of a sectional type goes to the file; any further rows are not saved.
        PriborStrToRec(*pribor->Items().front()).Write(writer);
    }
    WriteWithBackup(output, writer.Bytes());
}

TPriborClassRec TStoragePriborLib::PriborClassToRec(const TPriborClass& aPriborClass) {
    TPriborClassRec rec;
    // The cast keeps the low 16 bits, so for example a Tip of 70000 is stored as 4464.
    rec.Tip = static_cast<std::uint16_t>(aPriborClass.SekcPribor() ? kSectionTip : aPriborClass.Tip());
    rec.NameP = aPriborClass.NameP();
    rec.Postavka = aPriborClass.Postavka();
    rec.Grup = aPriborClass.Grup();
    rec.Otvod = aPriborClass.Otvod();
    rec.Hod = aPriborClass.Hod();
    // Dy is narrowed to one byte, so only its low 8 bits reach the file.
    rec.Dy = static_cast<std::uint8_t>(aPriborClass.Dy());
    rec.A = aPriborClass.A();
    rec.DTm = aPriborClass.DTm();
    rec.G = aPriborClass.G();
    rec.beta1 = aPriborClass.beta1();
    rec.beta2 = aPriborClass.beta2();
    rec.beta3 = aPriborClass.beta3();
    rec.N = aPriborClass.N();
    rec.m = aPriborClass.m();
    rec.c = aPriborClass.c();
    rec.p = aPriborClass.p();
    rec.ag = aPriborClass.ag();
    rec.MatTrub = aPriborClass.MatTrub();
    rec.IzgTerm = aPriborClass.IzgTerm();
    rec.TipTerm1Tr = aPriborClass.TipTerm1Tr();
    rec.TipTerm2Tr = aPriborClass.TipTerm2Tr();
    rec.DyPatrubka = aPriborClass.DyPatrubka();
    rec.ColJarus = aPriborClass.ColJarus();
    rec.KMSsek14 = aPriborClass.KMSsek14();
    rec.KMSsek13_19 = aPriborClass.KMSsek13_19();
    rec.KMSsek20 = aPriborClass.KMSsek20();
    rec.Koment = aPriborClass.Koment();
    rec.Adress = aPriborClass.Adress();
    return rec;
}

TPriborRecNew TStoragePriborLib::PriborStrToRec(const TPriborStr& aPriborStr) {
    TPriborRecNew rec;
    rec.Tip = static_cast<std::uint16_t>(aPriborStr.Tip());
    rec.Kwt = aPriborStr.Kwt();
    // The row's Dlina is stored in the Shirina field.
    rec.Shirina = aPriborStr.Dlina();
    rec.Visota = aPriborStr.Visota();
    rec.Glub = aPriborStr.Glub();
    rec.Mas = aPriborStr.Mas();
    rec.Litr = aPriborStr.Litr();
    rec.Name = aPriborStr.Name();
    return rec;
}

// CheckEntries throws on a bad layout before SetItems runs, so a damaged file leaves the old list
// in place. Once the check passes, the method always returns true.
bool TStoragePriborLib::OpenOld(std::string_view aBytes) {
    CheckEntries(aBytes);
    // This replaces every type held before; the file's types are then added in file order.
    FData->SetItems(std::make_unique<TPriborClassList>());
    // The first type of each Tip, as GetPriborClass would find it, without scanning per row.
    std::unordered_map<std::int32_t, TPriborClass*> firstOfTip;
    const auto addType = [&](const TPriborClassRec& aRec) {
        TPriborClass* pribor = PriborClassFromRec(aRec);
        // try_emplace keeps the first type seen for each Tip. For example, with type A and then
        // type B both of Tip 5, every later Tip-5 row goes to A. The key is the Tip as
        // PriborClassFromRec left it, after SetSekcPribor.
        firstOfTip.try_emplace(pribor->Tip(), pribor);
        return pribor;
    };
    BinaryReader reader(aBytes);
    reader.Seek(kHeaderSize);
    while (!reader.AtEnd()) {
        switch (ReadSeparator(reader)) {
        case kSectionSeparator: {
            const TPriborClassRec rec = TPriborClassRec::Read(reader);
            TPriborRecNew row = TPriborRecNew::Read(reader);
            // The row's own name is replaced by the type's NameP. As a result, Prohodnoi is
            // decided by the last letter of NameP.
            row.Name = rec.NameP;
            // A sectional type is registered in firstOfTip too, so a later "***" row with the same
            // Tip joins the first sectional type.
            PriborStrFromRec(row, *addType(rec));
            break;
        }
        case kRowSeparator: {
            const TPriborRecNew row = TPriborRecNew::Read(reader);
            const auto found = firstOfTip.find(row.Tip);
            // An unknown Tip is reported by GetPriborClass, and the row is skipped.
            if (TPriborClass* pribor =
                    found != firstOfTip.end() ? found->second : FData->GetPriborClass(row.Tip))
                PriborStrFromRec(row, *pribor);
            break;
        }
        // This branch handles the type separator.
        default: // a type: CheckEntries let no other separator through
            addType(TPriborClassRec::Read(reader));
            break;
        }
    }
    return true;
}

TPriborClass* TStoragePriborLib::PriborClassFromRec(const TPriborClassRec& aRec) {
    // FData->Add appends the new type to the catalog before any field is set.
    TPriborClass* pribor = FData->Add();
    pribor->SetNameP(aRec.NameP);
    pribor->SetTip(aRec.Tip);
    pribor->SetPostavka(aRec.Postavka);
    pribor->SetGrup(aRec.Grup);
    pribor->SetOtvod(aRec.Otvod);
    pribor->SetHod(aRec.Hod);
    pribor->SetDyPatrubka(aRec.DyPatrubka);
    pribor->SetDy(aRec.Dy);
    pribor->SetA(aRec.A);
    pribor->SetDTm(aRec.DTm);
    pribor->SetG(aRec.G);
    pribor->Setbeta1(aRec.beta1);
    pribor->Setbeta2(aRec.beta2);
    pribor->Setbeta3(aRec.beta3);
    pribor->SetMatTrub(aRec.MatTrub);
    pribor->SetIzgTerm(aRec.IzgTerm);
    pribor->SetTipTerm1Tr(aRec.TipTerm1Tr);
    pribor->SetTipTerm2Tr(aRec.TipTerm2Tr);
    pribor->SetKoment(aRec.Koment);
    pribor->SetColJarus(aRec.ColJarus);
    pribor->SetKMSsek14(aRec.KMSsek14);
    pribor->SetKMSsek13_19(aRec.KMSsek13_19);
    pribor->SetKMSsek20(aRec.KMSsek20);
    pribor->SetAdress(aRec.Adress);
    pribor->N() = aRec.N;
    pribor->m() = aRec.m;
    pribor->c() = aRec.c;
    pribor->p() = aRec.p;
    pribor->ag() = aRec.ag;
    // This comes last because SetSekcPribor, when true, sets the type's Tip to 1 itself.
    pribor->SetSekcPribor(pribor->Tip() == kSectionTip);
    return pribor;
}

void TStoragePriborLib::PriborStrFromRec(const TPriborRecNew& aRec, TPriborClass& aPriborClass) {
    // Add(false) gives a blank row that copies nothing from the previous row, so every field is
    // set below.
    TPriborStr& row = *aPriborClass.Add(false);
    // An empty name gives false without reading past the string.
    row.SetProhodnoi(!aRec.Name.empty() && platform::UpperCase1251(aRec.Name.back()) == kCyrillicCapitalPe);
    row.SetName(aRec.Name);
    row.SetGlub(aRec.Glub);
    row.SetMas(aRec.Mas);
    row.SetKwt(KwtFromRec(aRec.Kwt));
    row.SetLitr(aRec.Litr);
    row.SetDlina(aRec.Shirina);
    row.SetVisota(aRec.Visota);
    row.SetTip(aRec.Tip);
    // The old layout keeps no enabled flag, so every row read is enabled.
    row.SetEnabled(true);
}

} // namespace catalog
