// Property tables: the public properties of a class by name, kind and accessors, in declaration
// order. The XML catalog file, the editor's bindings, the size grid and the import find properties
// through them, so that no property name is spelled twice.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace catalog {

enum class PropertyKind {
    Text,    // 8-bit text in code page 1251
    Integer, // 32-bit signed
    Byte,    // 8-bit unsigned
    Float,   // 8-byte float
    Boolean,
    Date,   // day count in an 8-byte float, day 0 = 1899-12-30
    Object, // an owned object (list or triple): no value accessors
};

// A property value: Text as std::string, Integer and Byte as int32_t, Float and Date as double.
// A Byte property stores the low 8 bits of what it is given; keeping values in 0..255 is the
// caller's concern. Setting a value of another alternative than the kind's raises
// std::bad_variant_access.
using PropertyValue = std::variant<bool, std::int32_t, double, std::string>;

template <class T> struct Property {
    std::string_view name;
    PropertyKind kind;
    PropertyValue (*get)(const T&);        // null for Object
    void (*set)(T&, const PropertyValue&); // null for Object; goes through the class's setter
};

namespace detail {
template <PropertyKind K> struct ValueOf;
template <> struct ValueOf<PropertyKind::Text> { using type = std::string; };
template <> struct ValueOf<PropertyKind::Integer> { using type = std::int32_t; };
template <> struct ValueOf<PropertyKind::Byte> { using type = std::int32_t; };
template <> struct ValueOf<PropertyKind::Float> { using type = double; };
template <> struct ValueOf<PropertyKind::Boolean> { using type = bool; };
template <> struct ValueOf<PropertyKind::Date> { using type = double; };
} // namespace detail

// A property read through Getter and written through Setter (member functions), or read and
// written as one public field when only a field pointer is given.
template <class T, PropertyKind K, auto Getter, auto Setter = Getter>
constexpr Property<T> MakeProperty(std::string_view name) {
    using V = typename detail::ValueOf<K>::type;
    using Stored = std::remove_cvref_t<std::invoke_result_t<decltype(Getter), const T&>>;
    return {name, K,
            [](const T& object) -> PropertyValue { return static_cast<V>(std::invoke(Getter, object)); },
            [](T& object, const PropertyValue& value) {
                auto stored = static_cast<Stored>(std::get<V>(value));
                if constexpr (std::is_member_object_pointer_v<decltype(Setter)>)
                    object.*Setter = std::move(stored);
                else
                    (object.*Setter)(std::move(stored));
            }};
}

// An owned object (list or triple): known by name and kind only.
template <class T> constexpr Property<T> ObjectProperty(std::string_view name) {
    return {name, PropertyKind::Object, nullptr, nullptr};
}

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
