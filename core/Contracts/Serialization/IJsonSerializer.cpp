/*
 * Copies the settable properties of an object into JSON members and back, driven by the object's
 * property table. Writing takes a value from the property's getter and converts it with to_json.
 * Reading looks up a member's name in the table, lets from_json convert the node by the property's
 * kind, and passes the result to the setter. The free functions do the work and the
 * IJsonSerializer methods forward to them, so an override can still call the default behaviour.
 */
#include "core/Contracts/Serialization/IJsonSerializer.hpp"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tavrin::Verdane::Contracts::Serialization {

namespace {

using Json = nlohmann::ordered_json;

std::string format_date_time(const Glib::DateTime& value) {
    // An unset date-time becomes an empty text, which does not parse on reading and so comes back
    // unset.
    if (!value) return {};
    // GLib allocates the text, so it is copied into `out` before g_free releases it.
    gchar* text = g_date_time_format_iso8601(const_cast<GDateTime*>(value.gobj()));
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

Glib::DateTime parse_date_time(const std::string& text) {
    GTimeZone* utc = g_time_zone_new_utc();
    // UTC applies only to a text without an offset of its own. The wrapper returned below takes
    // over the reference to `parsed`.
    GDateTime* parsed = g_date_time_new_from_iso8601(text.c_str(), utc);
    g_time_zone_unref(utc);
    return Glib::wrap(parsed); // null when the text does not parse: an unset date-time
}

Json to_json(const PropertyValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) return "";
            // Unsigned values keep their bits as a signed 64-bit number, so 2^64 - 1 reads -1.
            else if constexpr (std::is_same_v<T, std::uint64_t>) return static_cast<std::int64_t>(v);
            else if constexpr (std::is_same_v<T, Glib::DateTime>) return format_date_time(v);
            else return v;
        },
        value);
}

// What an integer accessor gives for any JSON value: numbers and booleans convert, anything else
// is 0. The bits come back unchanged, so a property narrower than 64 bits keeps the low ones.
std::uint64_t integer_bits(const Json& node) {
    if (node.is_number_unsigned()) return node.get<std::uint64_t>();
    // A negative number wraps to its 64-bit pattern, which undoes the signed form written by
    // to_json: -1 gives 2^64 - 1 again for an unsigned property.
    if (node.is_number_integer()) return static_cast<std::uint64_t>(node.get<std::int64_t>());
    if (node.is_number_float()) {
        double d = node.get<double>();
        // The limit lies just below 2^63 (about 9.223e18), because casting a double outside the
        // signed range is undefined. What passes is cut toward zero: -2.7 gives -2.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return 0;
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(d));
    }
    if (node.is_boolean()) return node.get<bool>() ? 1 : 0;
    return 0;
}

// Returns false when the member leaves the property as it is.
bool from_json(const Json& node, PropertyKind kind, PropertyValue& out) {
    switch (kind) {
    case PropertyKind::Boolean:
        if (node.is_boolean()) out = node.get<bool>();
        else if (node.is_number()) out = node.get<double>() != 0.0;
        else out = false;
        return true;
    case PropertyKind::Integer:
    case PropertyKind::Enum:
        out = static_cast<std::int64_t>(integer_bits(node));
        return true;
    case PropertyKind::Unsigned:
        out = integer_bits(node);
        return true;
    case PropertyKind::Double:
        if (node.is_number()) out = node.get<double>();
        else if (node.is_boolean()) out = node.get<bool>() ? 1.0 : 0.0;
        else out = 0.0;
        return true;
    case PropertyKind::String:
        out = node.is_string() ? node.get<std::string>() : std::string();
        return true;
    case PropertyKind::DateTime:
        out = node.is_string() ? parse_date_time(node.get<std::string>()) : Glib::DateTime();
        return true;
    case PropertyKind::StringList: {
        if (!node.is_array()) return false;
        std::vector<std::string> items;
        for (const auto& element : node) {
            // The items before the stop are still stored: ["a", 3, "b"] sets a list holding just
            // "a".
            if (!element.is_string()) break;
            items.push_back(element.get<std::string>());
        }
        out = std::move(items);
        return true;
    }
    }
    return false;
}

} // namespace

void serialize_properties(Json& json_object, const PropertyObject& object) {
    if (!json_object.is_null() && !json_object.is_object()) {
        g_critical("%s: assertion 'json_object is a JSON object' failed", G_STRFUNC);
        return;
    }
    if (json_object.is_null()) json_object = Json::object();
    // ordered_json keeps an object as a vector of pairs, so emplace_back adds a member without
    // searching for its name. `fresh` is taken before the loop because the loop itself fills the
    // vector.
    auto& members = json_object.get_ref<Json::object_t&>();
    // Into an empty object the members are appended: a table names each property once.
    const bool fresh = members.empty();
    for (const auto& p : object.property_table()) {
        if (!p.set) continue; // read-only properties are not part of the JSON form
        if (fresh) members.emplace_back(p.name, to_json(p.get(object)));
        else json_object[p.name] = to_json(p.get(object));
    }
}

void deserialize_properties(const Json& json_object, PropertyObject& object) {
    if (!json_object.is_object()) {
        g_critical("%s: assertion 'json_object is a JSON object' failed", G_STRFUNC);
        return;
    }
    const auto& table = object.property_table();
    // Properties without a matching member keep their value. When two spellings name one property,
    // the setter runs for both and the later wins: "tab_width": 2 followed by "tab-width": 8 ends
    // at 8.
    for (const auto& [member, node] : json_object.items()) {
        std::string name = member;
        std::replace(name.begin(), name.end(), '_', '-');
        const PropertyInfo* p = table.find(name);
        if (!p || member == "class" || !p->set) continue;
        PropertyValue value;
        // The setter is skipped when from_json returns false, since `value` then still holds no
        // value.
        if (from_json(node, p->kind, value)) p->set(object, value);
    }
}

void IJsonSerializer::serialize(Json& json_object, const PropertyObject& object) const {
    serialize_properties(json_object, object);
}

void IJsonSerializer::deserialize(const Json& json_object, PropertyObject& object) const {
    deserialize_properties(json_object, object);
}

} // namespace Tavrin::Verdane::Contracts::Serialization
