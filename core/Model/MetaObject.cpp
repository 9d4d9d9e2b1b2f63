/*
 * Gives metadata objects their shared properties, cloning, clearing and JSON hooks. To write a
 * scalar, its value is fetched by property name and turned into a JSON node; to read one, the
 * node's type is checked against the property's kind before the setter runs. Attributes are a map,
 * which that route does not carry, so clone(), reset() and both JSON hooks treat them apart.
 */
#include "core/Model/MetaObject.hpp"

#include "core/Model/MetaJsonDetail.hpp"

#include <type_traits>

namespace Tavrin::Verdane::MetaModel {

using detail::Json;

namespace {

// A scalar property's member as the generic rules write it; false for a value that is no scalar.
bool write_scalar(const PropertyValue& value, Json& node) {
    return std::visit(
        [&node](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            // Collection entries yield an empty value and end here, so serialize() leaves the
            // member out unless a hook writes it.
            if constexpr (std::is_same_v<V, std::monostate>) {
                return false;
            } else if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, std::int64_t> ||
                                 std::is_same_v<V, std::uint64_t> || std::is_same_v<V, double> ||
                                 std::is_same_v<V, std::string>) {
                node = v;
                return true;
            } else if constexpr (std::is_same_v<V, StringList>) {
                node = detail::write_strings(v);
                return true;
            } else {
                return false;
            }
        },
        value);
}

// A member converted for a property of the given kind; an empty value when the member's JSON type
// does not fit the property, which then keeps its value. A list of texts that is no array reads
// as an empty list.
PropertyValue read_scalar(const char* name, PropertyKind kind, const Json& node) {
    switch (kind) {
    case PropertyKind::Boolean:
        if (node.is_boolean()) return node.get<bool>();
        break;
    case PropertyKind::Integer:
    case PropertyKind::Enum:
        if (node.is_number_integer()) return node.get<std::int64_t>();
        break;
    case PropertyKind::Unsigned:
        if (node.is_number_unsigned()) return node.get<std::uint64_t>();
        // A node built in code from a signed integer, such as Json(8), is not unsigned to the
        // library, though a parsed 8 is; this branch takes it.
        if (node.is_number_integer()) return static_cast<std::uint64_t>(node.get<std::int64_t>());
        break;
    case PropertyKind::Double:
        if (node.is_number()) return node.get<double>();
        break;
    case PropertyKind::String:
        if (node.is_string()) return node.get<std::string>();
        break;
    case PropertyKind::StringList:
        return *detail::read_strings(node, name);
    default:
        break;
    }
    return {};
}

} // namespace

MetaObject::MetaObject() : attributes_(std::make_shared<StringMap>()) {}

const PropertyTable& MetaObject::property_table() const {
    static const PropertyTable table{
        property("database", &MetaObject::get_database, &MetaObject::set_database),
        property("schema", &MetaObject::get_schema, &MetaObject::set_schema),
        property("name", &MetaObject::get_name, &MetaObject::set_name),
        property("comment", &MetaObject::get_comment, &MetaObject::set_comment),
        collection_property("attributes"),
        property("original", &MetaObject::get_original, &MetaObject::set_original),
        property("version", &MetaObject::get_version, &MetaObject::set_version),
    };
    return table;
}

PropertyInfo MetaObject::collection_property(std::string name) {
    // The String kind is only a placeholder, as nothing is read or stored through this entry.
    // Hooks must catch the name before the scalar route.
    return PropertyInfo{std::move(name), PropertyKind::String,
                        [](const PropertyObject&) { return PropertyValue{}; },
                        [](PropertyObject&, const PropertyValue&) {}};
}

void MetaObject::set_attributes(StringMapPtr v) {
    // The fresh map differs from the held one, so passing null also notifies. The test below
    // compares pointers: another map with equal content still replaces the old one.
    if (!v) v = std::make_shared<StringMap>();
    if (v == attributes_) return;
    attributes_ = std::move(v);
    notify("attributes");
}

// clone_list() casts clones statically, so a subclass without its own override would yield a base
// object under the wrong type.
std::shared_ptr<MetaObject> MetaObject::make_empty() const { return std::make_shared<MetaObject>(); }

std::shared_ptr<MetaObject> MetaObject::clone() const {
    auto copy = make_empty();
    // This skips "attributes", whose table entry reads as empty; the next line copies the content
    // into the clone's own map.
    copy->copy_properties_from(*this);
    *copy->attributes_ = *attributes_;
    return copy;
}

void MetaObject::copy_common_from(const MetaObject& other) {
    database_ = other.database_;
    schema_ = other.schema_;
    name_ = other.name_;
    comment_ = other.comment_;
    *attributes_ = *other.attributes_;
    original_ = other.original_;
    version_ = other.version_;
}

// Database, schema and name stay, so the object can still be identified when it is filled again.
// The map is emptied in place, without a notification.
void MetaObject::reset() {
    set_comment("");
    set_original("");
    attributes_->clear();
    set_version(DataVersion::Initial);
    filled_ = false;
    filled_deep_ = false;
}

bool MetaObject::serialize_property(const std::string& name, Json& node) const {
    if (name == "attributes") {
        node = detail::write_map(*attributes_);
        return true;
    }
    return write_scalar(get_property(name), node);
}

bool MetaObject::deserialize_property(const std::string& name, const Json& node) {
    if (name == "attributes") {
        // Installs a new map without notifying; a node that is no object gives an empty map and
        // still returns true.
        attributes_ = detail::read_map(node);
        return true;
    }
    const auto* info = property_table().find(name);
    if (!info || !info->set) return false; // read-only entries are never read back
    auto value = read_scalar(name.c_str(), info->kind, node);
    if (std::holds_alternative<std::monostate>(value)) return false;
    info->set(*this, value);
    return true;
}

} // namespace Tavrin::Verdane::MetaModel
