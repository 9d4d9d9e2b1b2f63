#include "core/Model/MetaJson.hpp"

#include "core/Model/MetaJsonDetail.hpp"

namespace Tavrin::Verdane::MetaModel {

using detail::Json;

Json serialize(const MetaObject& object) {
    Json out = Json::object();
    // The members are kept in a vector whose keys are const: each growth copies every key.
    auto& members = out.get_ref<Json::object_t&>();
    members.reserve(object.property_table().size());
    // A table names each property once: members are appended without looking for one of the name.
    for (const auto& info : object.property_table()) {
        Json node;
        if (object.serialize_property(info.name, node)) members.emplace_back(info.name, std::move(node));
    }
    return out;
}

void deserialize_into(MetaObject& object, const Json& node) {
    if (!node.is_object()) return;
    // A member that names no property (a constraint's "class", say) is ignored: every class's
    // deserialize_property reads only the collections of its table and leaves other names to
    // MetaObject's, which looks the name up once and ignores what the table does not name.
    for (const auto& [member, value] : node.items()) object.deserialize_property(member, value);
}

std::string to_data(const MetaObject& object) {
    // Server texts need not be valid UTF-8: replace what is invalid rather than throw.
    return serialize(object).dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace detail {

Json write_map(const StringMap& map) {
    Json out = Json::object();
    for (const auto& [key, value] : map) out[key] = value;
    return out;
}

StringMapPtr read_map(const Json& node) {
    auto map = std::make_shared<StringMap>();
    if (!node.is_object()) return map;
    for (const auto& [key, value] : node.items()) {
        (*map)[key] = value.is_string() ? value.get<std::string>() : std::string();
    }
    return map;
}

Json write_strings(const StringList& list) {
    Json out = Json::array();
    for (const auto& text : list) out.push_back(text);
    return out;
}

StringListPtr read_strings(const Json& node, const char* member) {
    auto list = std::make_shared<StringList>();
    if (!node.is_array()) return list;
    for (const auto& element : node) {
        if (element.is_string()) list->push_back(element.get<std::string>());
        else warn_skipped(member, "not a JSON string");
    }
    return list;
}

MetaObjectPtr make_tagged(const Json& element, const char* member) {
    if (!element.is_object()) {
        warn_skipped(member, "not a JSON object");
        return nullptr;
    }
    auto it = element.find("class");
    if (it == element.end() || !it->is_string()) {
        warn_skipped(member, "no \"class\" member");
        return nullptr;
    }
    auto object = make_object(it->get_ref<const std::string&>());
    if (!object) {
        g_warning("MetaJson.cpp:%d: an element of \"%s\" is skipped: unknown class \"%s\"", __LINE__, member,
                  it->get_ref<const std::string&>().c_str());
    }
    return object;
}

void warn_skipped(const char* member, const char* why) {
    g_warning("MetaJson.cpp:%d: an element of \"%s\" is skipped: %s", __LINE__, member, why);
}

} // namespace detail

} // namespace Tavrin::Verdane::MetaModel
