// Little-endian fields of the binary catalog files. The reader never looks beyond the bytes it was
// given: a field that does not fit raises a CatalogError that names the offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace catalog {

class BinaryReader {
public:
    explicit BinaryReader(std::string_view bytes) : fBytes(bytes) {}

    std::size_t Position() const { return fPosition; }
    bool AtEnd() const { return fPosition == fBytes.size(); }
    // Moves to an offset within the data.
    void Seek(std::size_t offset);
    // The next count bytes.
    std::string_view Bytes(std::size_t count);
    std::uint8_t Byte();
    std::uint16_t UInt16();
    std::int32_t Int32();
    double Float64();
    // A short string of capacity K: a length byte, then K bytes; a length beyond K is cut to K.
    std::string ShortString(std::size_t capacity);
    // A counted text: an Int32 count N, then N bytes, the first a length L; the text is the L
    // bytes after it, cut to the N bytes.
    std::string CountedText();
    // Raises the error of damaged data at the current offset.
    [[noreturn]] void Fail(std::string_view detail) const;

private:
    std::string_view fBytes;
    std::size_t fPosition = 0;
};

class BinaryWriter {
public:
    void Byte(std::uint8_t value) { fBytes.push_back(static_cast<char>(value)); }
    void UInt16(std::uint16_t value);
    void Int32(std::int32_t value);
    void Float64(double value);
    void Zeros(std::size_t count) { fBytes.append(count, '\0'); }
    void Raw(std::string_view bytes) { fBytes.append(bytes); }
    // A short string of capacity K: the length byte, the text cut to K bytes, zeros up to K.
    void ShortString(std::string_view text, std::size_t capacity);

    const std::string& Bytes() const { return fBytes; }

private:
    std::string fBytes;
};

} // namespace catalog
