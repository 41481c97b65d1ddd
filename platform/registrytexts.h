// The registry's error texts, the same for every backend: what failed and the full name of the key
// or value, the technical cause in parentheses.
#pragma once

#include "platform/registry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class RegistryFault {
    MissingValue,
    NotAString,
    NotAnInteger,
    CannotRead,
    CannotWrite,
    CannotDelete,
    CannotOpenKey, // names the key, not a value
};

// The full name of a key ("HKEY_CURRENT_USER\SoftWare\Ravindo\Velta"), its path given from the
// hive's root without a leading backslash.
std::u16string RegistryKeyName(RegistryHive hive, std::u16string_view path);

// The error of a value (or, for CannotOpenKey, of the key) named by its key's full name; detail,
// when not empty, is shown in parentheses.
RegistryError MakeRegistryError(RegistryFault fault, std::u16string_view keyName,
                                std::u16string_view valueName, std::string_view detail = {});

// The detail of a value of the wrong type: its type number and size.
std::string ValueTypeDetail(std::uint32_t type, std::size_t size);

} // namespace platform
