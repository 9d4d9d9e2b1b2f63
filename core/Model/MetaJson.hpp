#pragma once

// Whole metadata objects to and from their JSON form: one member per property, named by the
// property, in property-table order (so two objects of one class compare as text); collections as
// their classes' hooks write them. Reading skips members that name no property and leaves
// properties without a member at their initial value.

#include "core/Model/MetaObject.hpp"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace Tavrin::Verdane::MetaModel {

nlohmann::ordered_json serialize(const MetaObject& object);

// Reads the members of a JSON object into `object`; anything but a JSON object changes nothing.
void deserialize_into(MetaObject& object, const nlohmann::ordered_json& node);

template <class T>
std::shared_ptr<T> deserialize(const nlohmann::ordered_json& node) {
    auto object = std::make_shared<T>();
    deserialize_into(*object, node);
    return object;
}

// The compact JSON text of an object, as the patcher compares it.
std::string to_data(const MetaObject& object);

// A new empty object of the class registered under `type_name` (the "class" member of model
// files), or null when no class has that name.
std::shared_ptr<MetaObject> make_object(std::string_view type_name);

} // namespace Tavrin::Verdane::MetaModel
