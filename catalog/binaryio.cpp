/*
 * Reads and writes the fixed-size fields of the binary catalog layout over byte strings.
 * BinaryReader keeps a position into a view it does not own, and every typed read goes through
 * Bytes, which checks the length before advancing. BinaryWriter appends to its own string, so
 * reads and writes of a field are mirror images: a ShortString of capacity K takes K + 1 bytes
 * either way.
 */
#include "catalog/binaryio.h"

#include "catalog/catalogerror.h"

#include <algorithm>
#include <bit>

namespace catalog {

namespace {

// Builds the value from the last byte down, so byte 0 ends lowest: the bytes 34 12 give 0x1234.
// The caller must pass at least sizeof(U) bytes.
template <class U> U ReadLittleEndian(std::string_view bytes) {
    U value = 0;
    for (std::size_t i = sizeof(U); i-- > 0;)
        value = static_cast<U>((value << 8) | static_cast<unsigned char>(bytes[i]));
    return value;
}

template <class U> void WriteLittleEndian(std::string& bytes, U value) {
    for (std::size_t i = 0; i < sizeof(U); ++i, value = static_cast<U>(value >> 8))
        bytes.push_back(static_cast<char>(value & 0xFF));
}

} // namespace

void BinaryReader::Seek(std::size_t offset) {
    // An offset equal to the size is allowed and leaves the reader at its end.
    if (offset > fBytes.size()) throw CatalogError("файл короче " + std::to_string(offset) + " байт");
    fPosition = offset;
}

std::string_view BinaryReader::Bytes(std::size_t count) {
    // Subtracting instead of adding cannot overflow, since fPosition never exceeds the size; on
    // failure the position is left at the start of the field.
    if (count > fBytes.size() - fPosition) Fail("данные обрываются");
    const std::string_view field = fBytes.substr(fPosition, count);
    fPosition += count;
    return field;
}

std::uint8_t BinaryReader::Byte() {
    return static_cast<std::uint8_t>(Bytes(1)[0]);
}

std::uint16_t BinaryReader::UInt16() {
    return ReadLittleEndian<std::uint16_t>(Bytes(2));
}

std::int32_t BinaryReader::Int32() {
    return static_cast<std::int32_t>(ReadLittleEndian<std::uint32_t>(Bytes(4)));
}

double BinaryReader::Float64() {
    return std::bit_cast<double>(ReadLittleEndian<std::uint64_t>(Bytes(8)));
}

std::string BinaryReader::ShortString(std::size_t capacity) {
    // Always consumes capacity + 1 bytes, whatever the length byte says.
    const std::string_view field = Bytes(capacity + 1);
    const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(field[0]), capacity);
    return std::string(field.substr(1, length));
}

std::string BinaryReader::CountedText() {
    const std::int32_t count = Int32();
    if (count < 0) Fail("отрицательная длина текста");
    const std::string_view field = Bytes(static_cast<std::size_t>(count));
    // A count of zero has no length byte and gives an empty text.
    if (field.empty()) return {};
    // substr stops at the field's end, so a length byte beyond N - 1 is cut there.
    return std::string(field.substr(1, static_cast<unsigned char>(field[0])));
}

void BinaryReader::Fail(std::string_view detail) const {
    throw CatalogError(std::string(detail) + " на смещении " + std::to_string(fPosition));
}

void BinaryWriter::UInt16(std::uint16_t value) {
    WriteLittleEndian(fBytes, value);
}

void BinaryWriter::Int32(std::int32_t value) {
    WriteLittleEndian(fBytes, static_cast<std::uint32_t>(value));
}

void BinaryWriter::Float64(double value) {
    WriteLittleEndian(fBytes, std::bit_cast<std::uint64_t>(value));
}

void BinaryWriter::ShortString(std::string_view text, std::size_t capacity) {
    const std::size_t length = std::min(text.size(), capacity);
    // The length byte and the zeros keep the field at capacity + 1 bytes for ShortString on
    // reading.
    Byte(static_cast<std::uint8_t>(length));
    Raw(text.substr(0, length));
    Zeros(capacity - length);
}

} // namespace catalog
