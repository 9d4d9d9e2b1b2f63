#pragma once

// JSON helpers shared by the metadata classes' hooks. Included only by the model's own sources,
// since it pulls in the full JSON library.

#include "core/Model/MetaJson.hpp"

#include <glib.h>
#include <nlohmann/json.hpp>

namespace Tavrin::Verdane::MetaModel::detail {

using Json = nlohmann::ordered_json;

// A JSON object of string members, in the map's (sorted) order.
Json write_map(const StringMap& map);
// A new map; a member that is not a string gives "", a node that is no object an empty map.
StringMapPtr read_map(const Json& node);

Json write_strings(const StringList& list);
// A new list of the array's strings; elements that are not strings are skipped (with a warning),
// a node that is no array gives an empty list.
StringListPtr read_strings(const Json& node, const char* member);

void warn_skipped(const char* member, const char* why);

template <class T>
Json write_objects(const MetaList<T>& list) {
    Json array = Json::array();
    for (const auto& item : list) {
        if (item) array.push_back(serialize(*item));
    }
    return array;
}

// A new list with one T read per element; elements that are not JSON objects are skipped, so
// the list never holds an empty entry.
template <class T>
MetaListPtr<T> read_objects(const Json& node, const char* member) {
    auto list = std::make_shared<MetaList<T>>();
    if (!node.is_array()) return list;
    for (const auto& element : node) {
        if (!element.is_object()) {
            warn_skipped(member, "not a JSON object");
            continue;
        }
        list->push_back(deserialize<T>(element));
    }
    return list;
}

// For lists that mix classes: each element gets a "class" member after its others, holding its
// registered type name, so that reading makes the same class again.
template <class T>
Json write_tagged(const MetaList<T>& list) {
    Json array = Json::array();
    for (const auto& item : list) {
        if (!item) continue;
        Json element = serialize(*item);
        element["class"] = std::string(item->type_name());
        array.push_back(std::move(element));
    }
    return array;
}

// An element without a usable "class" (missing, unknown, or not a T) cannot become an object:
// it is reported and skipped.
MetaObjectPtr make_tagged(const Json& element, const char* member);

template <class T>
MetaListPtr<T> read_tagged(const Json& node, const char* member) {
    auto list = std::make_shared<MetaList<T>>();
    if (!node.is_array()) return list;
    for (const auto& element : node) {
        auto made = make_tagged(element, member);
        if (!made) continue;
        auto object = std::dynamic_pointer_cast<T>(made);
        if (!object) {
            warn_skipped(member, "its \"class\" names a type that does not belong here");
            continue;
        }
        deserialize_into(*object, element);
        list->push_back(std::move(object));
    }
    return list;
}

} // namespace Tavrin::Verdane::MetaModel::detail
