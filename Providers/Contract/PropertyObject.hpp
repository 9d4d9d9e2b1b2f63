#pragma once

#include <glibmm/datetime.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace Tavrin {

class PropertyObject;

// The kinds of value a property table can carry. Enumerations travel as integers; their nicks are
// the business of the class that owns them.
// StringList is an ordered list of texts; DateTime a Glib::DateTime that may be unset (null).
enum class PropertyKind { Boolean, Integer, Unsigned, Double, String, Enum, StringList, DateTime };

using PropertyValue = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string,
                                   std::vector<std::string>, Glib::DateTime>;

struct PropertyInfo {
    std::string name; // kebab-case; doubles as the JSON member name
    PropertyKind kind;
    std::function<PropertyValue(const PropertyObject&)> get;
    std::function<void(PropertyObject&, const PropertyValue&)> set;
};

// A class's properties in install order. Serializers, clone and reset walk this table, so the
// order here is the order members appear in files.
class PropertyTable {
public:
    PropertyTable() = default;
    PropertyTable(std::initializer_list<PropertyInfo> props);
    // Extends a base class's table; the base's properties come first, as installed.
    PropertyTable(const PropertyTable& base, std::initializer_list<PropertyInfo> props);

    const std::vector<PropertyInfo>& items() const noexcept { return items_; }
    const PropertyInfo* find(std::string_view name) const;
    std::size_t size() const noexcept { return items_.size(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    void add(const PropertyInfo& info);
    std::vector<PropertyInfo> items_;
    std::unordered_map<std::string, std::size_t> index_;
};

namespace detail {

template <class T>
constexpr PropertyKind kind_of() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>) return PropertyKind::Boolean;
    else if constexpr (std::is_enum_v<U>) return PropertyKind::Enum;
    else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) return PropertyKind::Integer;
    else if constexpr (std::is_integral_v<U>) return PropertyKind::Unsigned;
    else if constexpr (std::is_floating_point_v<U>) return PropertyKind::Double;
    else if constexpr (std::is_same_v<U, std::vector<std::string>>) return PropertyKind::StringList;
    else if constexpr (std::is_same_v<U, Glib::DateTime>) return PropertyKind::DateTime;
    else return PropertyKind::String;
}

template <class T>
PropertyValue to_value(const T& v) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>) return v;
    else if constexpr (std::is_enum_v<U>) return static_cast<std::int64_t>(v);
    else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) return static_cast<std::int64_t>(v);
    else if constexpr (std::is_integral_v<U>) return static_cast<std::uint64_t>(v);
    else if constexpr (std::is_floating_point_v<U>) return static_cast<double>(v);
    else if constexpr (std::is_same_v<U, std::vector<std::string>> || std::is_same_v<U, Glib::DateTime>)
        return v;
    else return std::string(v);
}

// Lenient conversion: a value of another kind yields the type's neutral value, as a lenient JSON
// reader would.
template <class U>
U from_value(const PropertyValue& v) {
    if constexpr (std::is_same_v<U, bool>) {
        if (auto p = std::get_if<bool>(&v)) return *p;
        return false;
    } else if constexpr (std::is_enum_v<U> || std::is_integral_v<U> || std::is_floating_point_v<U>) {
        if (auto p = std::get_if<std::int64_t>(&v)) return static_cast<U>(*p);
        if (auto p = std::get_if<std::uint64_t>(&v)) return static_cast<U>(*p);
        if (auto p = std::get_if<double>(&v)) return static_cast<U>(*p);
        if (auto p = std::get_if<bool>(&v)) return static_cast<U>(*p ? 1 : 0);
        return U{};
    } else if constexpr (std::is_same_v<U, std::vector<std::string>> || std::is_same_v<U, Glib::DateTime>) {
        if (auto p = std::get_if<U>(&v)) return *p;
        return U{};
    } else {
        if (auto p = std::get_if<std::string>(&v)) return U(*p);
        return U{};
    }
}

} // namespace detail

// Builds a table entry from a getter and a setter of class C:
//   property("auto-increment", &MetaColumn::get_auto_increment, &MetaColumn::set_auto_increment)
template <class C, class G, class S>
PropertyInfo property(std::string name, G (C::*getter)() const, void (C::*setter)(S)) {
    using T = std::remove_cvref_t<G>;
    return PropertyInfo{
        std::move(name), detail::kind_of<T>(),
        [getter](const PropertyObject& o) { return detail::to_value((static_cast<const C&>(o).*getter)()); },
        [setter](PropertyObject& o, const PropertyValue& v) {
            (static_cast<C&>(o).*setter)(detail::from_value<std::remove_cvref_t<S>>(v));
        }};
}

// A read-only entry: it has no setter, so serializers neither write nor read it.
template <class C, class G>
PropertyInfo property(std::string name, G (C::*getter)() const) {
    using T = std::remove_cvref_t<G>;
    return PropertyInfo{
        std::move(name), detail::kind_of<T>(),
        [getter](const PropertyObject& o) { return detail::to_value((static_cast<const C&>(o).*getter)()); },
        nullptr};
}

// Base of every class whose properties are serialised, copied or reflected.
class PropertyObject {
public:
    PropertyObject() = default;
    PropertyObject(const PropertyObject&) : PropertyObject() {} // signal connections are not copied
    PropertyObject& operator=(const PropertyObject&) { return *this; }
    virtual ~PropertyObject() = default;

    virtual const PropertyTable& property_table() const = 0;

    PropertyValue get_property(std::string_view name) const;
    // Unknown names are ignored, as a lenient reader ignores unknown members.
    void set_property(std::string_view name, const PropertyValue& value);
    // Copies every property of the table from another object of the same table.
    void copy_properties_from(const PropertyObject& other);

    // Emitted with the property's name after a setter changed its value.
    sigc::signal<void(const std::string&)>& signal_notify() { return signal_notify_; }

protected:
    void notify(const std::string& name) { signal_notify_.emit(name); }
    // A setter's own name: made a string only for a handler to read (clones and fills set every
    // property of objects nobody watches).
    void notify(const char* name) {
        if (!signal_notify_.empty()) signal_notify_.emit(name);
    }

    // Stores a value and notifies only when it differs from the current one.
    template <class T, class V>
    bool update(T& field, V&& value, const char* name) {
        if (field == value) return false;
        field = std::forward<V>(value);
        notify(name);
        return true;
    }

private:
    sigc::signal<void(const std::string&)> signal_notify_;
};

} // namespace Tavrin
