// Ini files in the Windows profile format, read one key at a time: a section line "[name]" followed
// by "key=value" lines. Section and key names are compared without regard to case (Latin and
// Cyrillic letters); everything the file holds besides the keys written stays as it was, byte for
// byte. Not QSettings, which rewrites the whole file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// One ini file. The writes of one operation are gathered and reach the disk together, in one safe
// write of the whole file (UpdateFile), so that a failure or a kill leaves either the file as it was
// or every value written. Reads see the values set and not yet written; without such values every
// read reads the file anew. Texts are 1251; the file is read as UTF-16 behind its byte order mark,
// as UTF-8 when its bytes are valid UTF-8, else as 1251, and written in the encoding it already has
// (UTF-8 for a new file).
class IniFile {
public:
    explicit IniFile(std::filesystem::path path);
    ~IniFile(); // values set and not written are dropped: only UpdateFile writes
    IniFile(IniFile&&) noexcept;
    IniFile& operator=(IniFile&&) noexcept;
    // The bytes of an ini file held in memory, for reading only (UpdateFile raises FileError).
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

    // Sets the key's value, adding the key, the section and the file as needed, in the object's copy
    // of the file (read at the first write); UpdateFile writes it. Line breaks in the value become
    // blanks, so that a value stays on its line. Raises FileError naming the file when it cannot be
    // read.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // Decimal text.
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    // "1" or "0".
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // General number text (15 significant digits) with the process-wide decimal separator.
    void WriteFloat(std::string_view section, std::string_view key, double value);

    // Writes the file with every value set since it was last written, whole, in one safe write;
    // nothing when no value was set. Raises FileError naming the file when it cannot be written, the
    // file then being as it was and the values still to be written.
    void UpdateFile();

private:
    struct Pending;

    std::filesystem::path fPath;
    std::unique_ptr<Pending> fPending;
};

} // namespace platform
