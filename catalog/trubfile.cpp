/*
 * Converts the pipe catalog to and from its file image. TrubFileImage writes the current layout: a
 * length-prefixed header text padded to 50 bytes, a type count, then each type with its rows,
 * texts as counted strings and the roughness as raw float bits. ReadTrubFile empties the catalog,
 * picks the layout by one header byte, and hands the image either to ReadCurrentLayout, which
 * mirrors the writer field for field, or to ReadOlderLayout, which walks fixed-size records joined
 * by marker bytes and attaches each row to a type by its number.
 */
#include "catalog/trubfile.h"

#include "catalog/binaryio.h"
#include "catalog/catalogerror.h"
#include "catalog/trublib.h"
#include "platform/cp1251.h"

#include <algorithm>
#include <array>
#include <bit>

namespace catalog {

namespace {

constexpr std::size_t kHeaderSize = 50;
constexpr std::size_t kLayoutByte = 13; // 'w' of the header text in the current layout
constexpr std::size_t kLongestText = 255;

constexpr std::size_t kOldHeaderSize = 75;
constexpr std::size_t kOldTypeSize = 416;
constexpr std::size_t kOldRowSize = 112;
constexpr std::size_t kOldNameCapacity = 200;
constexpr std::size_t kOldGostCapacity = 50;
// In the older layout a one-byte marker follows every record; this value after a type record means
// rows come next, and after a row record it means the rows end.
constexpr char kOldLastRecord = '!';

// Texts longer than 255 bytes are cut to 255 so that the length fits its single byte. The Int32
// before it also counts that byte: a 10-byte text is written as 11, then 10, then the 10 bytes.
void WriteCatalogStr(BinaryWriter& aWriter, std::string_view aText) {
    const std::size_t length = std::min(aText.size(), kLongestText);
    aWriter.Int32(static_cast<std::int32_t>(length + 1));
    aWriter.Byte(static_cast<std::uint8_t>(length));
    aWriter.Raw(aText.substr(0, length));
}

float ReadFloat32(BinaryReader& aReader) {
    return std::bit_cast<float>(aReader.Int32());
}

void ReadCurrentLayout(TTrubLib& aTrubLib, std::string_view aImage, const std::string& aFileName) {
    BinaryReader reader(aImage);
    try {
        reader.Seek(kHeaderSize);
        const std::int32_t types = reader.Int32();
        for (std::int32_t t = 0; t < types; ++t) {
            std::string name = reader.CountedText();
            std::string post = reader.CountedText();
            const std::int32_t number = reader.Int32();
            const float sherohow = ReadFloat32(reader);
            const std::int32_t rows = reader.Int32();
            // A type is added only once its own fields are read, so a cut inside them adds
            // nothing. A cut among its rows leaves the type with the rows read so far.
            TTrubClass* type = aTrubLib.Add();
            type->Setname(std::move(name));
            type->SetPost(std::move(post));
            type->SetNMater(number);
            type->SetSherohow(sherohow);
            for (std::int32_t r = 0; r < rows; ++r) {
                // Read whole before it is added, so that a cut file leaves no half row.
                TTrubStr row;
                row.SetDy(reader.Int32());
                row.SetNarDy(reader.Float64());
                row.SetTolSten(reader.Float64());
                row.SetMassa(reader.Float64());
                row.SetByhta(reader.Float64());
                row.SetDarm(reader.Float64());
                row.SetRachDy(reader.Float64());
                row.SetGost(reader.CountedText());
                row.SetNMater(reader.Int32());
                row.SetIspolz(reader.Int32() == 1);
                *type->Add() = std::move(row);
            }
        }
    } catch (const CatalogError& error) {
        // Types already added stay in the catalog; only the message gains the file name.
        throw CatalogError("Файл повреждён: " + aFileName + " (" + error.what() + ")");
    }
}

// Records are read only while whole records remain; a record cut short by the end of the file is
// left out.
void ReadOlderLayout(TTrubLib& aTrubLib, std::string_view aImage) {
    // An image no longer than the header holds no records and leaves the catalog empty.
    if (aImage.size() <= kOldHeaderSize) return;
    BinaryReader reader(aImage);
    reader.Seek(kOldHeaderSize);
    const auto remaining = [&] { return aImage.size() - reader.Position(); };

    bool rowsFollow = false;
    // Type records come first, and the marker after each one says whether rows follow. A file that
    // ends right after a type record has no rows.
    while (!rowsFollow && remaining() >= kOldTypeSize) {
        BinaryReader record(reader.Bytes(kOldTypeSize));
        TTrubClass* type = aTrubLib.Add();
        type->Setname(record.ShortString(kOldNameCapacity));
        type->SetPost(record.ShortString(kOldNameCapacity));
        record.Seek(404);
        type->SetSherohow(ReadFloat32(record));
        type->SetNMater(record.Byte());
        if (reader.AtEnd()) return;
        rowsFollow = reader.Byte() == kOldLastRecord;
    }

    // GetTrubClass by number, with the first type of each number found once: rows are many.
    const std::size_t typeCount = aTrubLib.Items().size();
    // Walking the types backwards leaves in each slot the earliest type with that number. Numbers
    // here come from a single byte, so 256 slots cover them all.
    std::array<TTrubClass*, 256> firstOfNumber{};
    for (auto it = aTrubLib.Items().rbegin(); it != aTrubLib.Items().rend(); ++it)
        firstOfNumber[static_cast<std::uint8_t>((*it)->NMater())] = it->get();

    while (rowsFollow && remaining() >= kOldRowSize) {
        BinaryReader record(reader.Bytes(kOldRowSize));
        TTrubStr row;
        row.SetDy(record.UInt16());
        record.Seek(8);
        row.SetNarDy(record.Float64());
        row.SetTolSten(record.Float64());
        row.SetMassa(record.Float64());
        row.SetByhta(record.Float64());
        row.SetDarm(record.Float64());
        row.SetRachDy(record.Float64());
        row.SetGost(record.ShortString(kOldGostCapacity));
        const std::uint8_t number = record.Byte();
        row.SetNMater(number);
        row.SetIspolz(record.Byte() != 0);
        rowsFollow = !reader.AtEnd() && reader.Byte() != kOldLastRecord;
        // The cache answers numbers below the type count that some type bears. Any other number
        // goes to GetTrubClass: its null leaves the row out, and its error ends the read with what
        // was read so far.
        TTrubClass* type = number < typeCount && firstOfNumber[number] ? firstOfNumber[number]
                                                                       : aTrubLib.GetTrubClass(number, false);
        if (type) *type->Add() = std::move(row);
    }
}

} // namespace

std::string TrubFileImage(const TTrubLib& aTrubLib) {
    // Converted once to the single-byte code page the file stores. Its length must stay at most 49
    // so that the length byte, the text and the zero padding fill exactly kHeaderSize bytes.
    static const std::string header = platform::Utf8ToCp1251("Цех VELTA new catalogs Библиотека труб");
    BinaryWriter writer;
    writer.Byte(static_cast<std::uint8_t>(header.size()));
    writer.Raw(header);
    writer.Zeros(kHeaderSize - 1 - header.size());
    writer.Int32(static_cast<std::int32_t>(aTrubLib.Items().size()));
    for (const auto& type : aTrubLib.Items()) {
        WriteCatalogStr(writer, type->name());
        WriteCatalogStr(writer, type->Post());
        writer.Int32(type->NMater());
        writer.Int32(std::bit_cast<std::int32_t>(type->Sherohow()));
        writer.Int32(static_cast<std::int32_t>(type->Items().size()));
        for (const auto& row : type->Items()) {
            writer.Int32(row->Dy());
            writer.Float64(row->NarDy());
            writer.Float64(row->TolSten());
            writer.Float64(row->Massa());
            writer.Float64(row->Byhta());
            writer.Float64(row->Darm());
            writer.Float64(row->RachDy());
            WriteCatalogStr(writer, row->Gost());
            writer.Int32(row->NMater());
            writer.Int32(row->Ispolz() ? 1 : 0);
        }
    }
    return writer.Bytes();
}

void ReadTrubFile(TTrubLib& aTrubLib, std::string_view aImage, const std::string& aFileName) {
    // The old types are dropped before either reader runs, so an error part way leaves only what
    // was read.
    aTrubLib.Items().clear();
    if (aImage.size() > kLayoutByte && aImage[kLayoutByte] == 'w')
        ReadCurrentLayout(aTrubLib, aImage, aFileName);
    else
        ReadOlderLayout(aTrubLib, aImage);
}

} // namespace catalog
