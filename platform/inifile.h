// Ini files in the Windows profile format, read and written one key at a time: a section line
// "[name]" followed by "key=value" lines. Section and key names are compared without regard to
// case (Latin and Cyrillic letters); everything the file holds besides the key written stays as it
// was, byte for byte. Not QSettings, which rewrites the whole file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// One ini file. Every call reads the file anew; every write rewrites it at once (as the profile
// functions do), so two objects over the same file never disagree. Texts are 1251; the file is
// read as UTF-16 behind its byte order mark, as UTF-8 when its bytes are valid UTF-8, else as 1251,
// and written in the encoding it already has (UTF-8 for a new file).
class IniFile {
public:
    explicit IniFile(std::filesystem::path path) : fPath(std::move(path)) {}
    // The bytes of an ini file held in memory, for reading only (a write raises FileError).
    static IniFile OfBytes(std::string bytes);

    const std::filesystem::path& Path() const { return fPath; }

    // True when the file has the section, empty or not.
    bool SectionExists(std::string_view section) const;
    // True when the file has the section and the section has the key (its value may be empty).
    bool ValueExists(std::string_view section, std::string_view key) const;

    // The key's value with blanks around it removed; aDefault when the file, the section or the
    // key is missing or the file cannot be read.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view aDefault) const;
    // The value as a 32-bit decimal integer ("0x" for hexadecimal); aDefault when the key is
    // missing, empty or not such a number.
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t aDefault) const;
    // The value read as an integer, non-zero meaning true; aDefault when it is not an integer.
    bool ReadBool(std::string_view section, std::string_view key, bool aDefault) const;
    // The value as a number with the process-wide decimal separator; aDefault when it is not one.
    double ReadFloat(std::string_view section, std::string_view key, double aDefault) const;

    // Sets the key's value, adding the key, the section and the file as needed. Line breaks in the
    // value become blanks, so that a value stays on its line. Raises FileError naming the file when
    // it cannot be read or written.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // Decimal text.
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    // "1" or "0".
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // General number text (15 significant digits) with the process-wide decimal separator.
    void WriteFloat(std::string_view section, std::string_view key, double value);

private:
    std::filesystem::path fPath;
    std::optional<std::string> fHeld;
};

} // namespace platform
