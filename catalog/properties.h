// Property tables: the public properties of a class by name, kind and accessors, in declaration
// order. The XML catalog file, the editor's bindings, the size grid and the import find properties
// through them, so that no property name is spelled twice.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace catalog {

enum class PropertyKind {
    Text,    // 8-bit text in code page 1251
    Integer, // 32-bit signed
    Byte,    // 8-bit unsigned
    Float,   // 8-byte float
    Boolean,
    Date,    // day count in an 8-byte float, day 0 = 1899-12-30
    Object,  // an owned object (list or triple): no value accessors
};

// A property value: Text as std::string, Integer and Byte as int32_t, Float and Date as double.
using PropertyValue = std::variant<bool, std::int32_t, double, std::string>;

template <class T> struct Property {
    std::string_view name;
    PropertyKind kind;
    PropertyValue (*get)(const T&);       // null for Object
    void (*set)(T&, const PropertyValue&); // null for Object; goes through the class's setter
};

// A class's properties in declaration order, with lookup by exact name.
template <class T> class PropertyTable {
public:
    constexpr explicit PropertyTable(std::span<const Property<T>> properties) : fProperties(properties) {}

    std::span<const Property<T>> All() const { return fProperties; }

    // The property of that exact name, or null.
    const Property<T>* Find(std::string_view name) const {
        for (const auto& p : fProperties)
            if (p.name == name) return &p;
        return nullptr;
    }

private:
    std::span<const Property<T>> fProperties;
};

} // namespace catalog
