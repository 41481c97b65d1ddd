/*
 * Builds the registry's error messages: a fixed text for the fault, then the key's full name,
 * then, except for CannotOpenKey, a backslash and the value's name, with any detail in
 * parentheses. Full key names are the hive's name joined to the path by a backslash.
 */
#include "platform/registrytexts.h"

#include "platform/text.h"

namespace platform {

namespace {

std::string_view FaultText(RegistryFault fault) {
    switch (fault) {
    case RegistryFault::MissingValue:
        return "Отсутствует параметр реестра: ";
    case RegistryFault::NotAString:
        return "Параметр реестра не является строкой: ";
    case RegistryFault::NotAnInteger:
        return "Параметр реестра не является 32-битным числом: ";
    case RegistryFault::CannotRead:
        return "Не удалось прочитать параметр реестра: ";
    case RegistryFault::CannotWrite:
        return "Не удалось записать параметр реестра: ";
    case RegistryFault::CannotDelete:
        return "Не удалось удалить параметр реестра: ";
    case RegistryFault::CannotOpenKey:
        return "Не удалось открыть раздел реестра: ";
    }
    // Reached only for a value outside the listed faults.
    return "Ошибка реестра: ";
}

} // namespace

std::u16string RegistryKeyName(RegistryHive hive, std::u16string_view path) {
    std::u16string name = hive == RegistryHive::CurrentUser ? u"HKEY_CURRENT_USER" : u"HKEY_LOCAL_MACHINE";
    // An empty path names the hive itself, with no trailing backslash.
    if (!path.empty()) name.append(u"\\").append(path);
    return name;
}

RegistryError MakeRegistryError(RegistryFault fault, std::u16string_view keyName,
                                std::u16string_view valueName, std::string_view detail) {
    std::string message(FaultText(fault));
    // The key name is converted to UTF-8, with unpaired surrogates becoming U+FFFD.
    message += Utf16ToUtf8(keyName);
    if (fault != RegistryFault::CannotOpenKey) {
        // The unnamed value as the registry editor shows it.
        message += '\\';
        message += valueName.empty() ? "(По умолчанию)" : Utf16ToUtf8(valueName);
    }
    if (!detail.empty()) message.append(" (").append(detail).append(")");
    return RegistryError(message);
}

std::string ValueTypeDetail(std::uint32_t type, std::size_t size) {
    // Both numbers appear as decimal text, the size counted in bytes.
    return "тип " + std::to_string(type) + ", " + std::to_string(size) + " байт";
}

} // namespace platform
