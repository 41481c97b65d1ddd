// The registry: keys under the current user's and the local machine's hive holding named string
// and 32-bit integer values. Texts are UTF-16 as in the system's own calls. Key and value names
// are compared without regard to case and keep the case they were created with.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// Raised when the registry cannot be read or written, and when a value is missing or of another
// type than the one asked for. The message names the hive's storage.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RegistryHive { CurrentUser, LocalMachine };

// An open key; closed when destroyed. Paths are written from the hive's root, components
// separated by backslashes ("\SoftWare\Ravindo\Velta"); a leading backslash is optional.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;

    // True when the key has a value of that name, of any type.
    virtual bool ValueExists(std::u16string_view name) const = 0;
    // A string value (an expandable one unexpanded), up to its first NUL.
    virtual std::u16string ReadString(std::u16string_view name) const = 0;
    // A 32-bit integer value.
    virtual std::uint32_t ReadInteger(std::u16string_view name) const = 0;

    // Writes a string value, replacing any value of that name; raises on a key opened read-only.
    virtual void WriteString(std::u16string_view name, std::u16string_view value) = 0;
    // Writes a 32-bit integer value, replacing any value of that name.
    virtual void WriteInteger(std::u16string_view name, std::uint32_t value) = 0;
    // Removes the value; false when there was none.
    virtual bool DeleteValue(std::u16string_view name) = 0;
};

// Opens an existing key for reading; null when the hive has no such key.
std::unique_ptr<RegistryKey> OpenKeyReadOnly(RegistryHive hive, std::u16string_view path);

// Opens a key for reading and writing, creating it and its missing parents; raises RegistryError
// when the key can be neither opened nor created.
std::unique_ptr<RegistryKey> OpenKeyForWriting(RegistryHive hive, std::u16string_view path);

} // namespace platform
