#pragma once

#include "Providers/Contract/PropertyObject.hpp"

#include <nlohmann/json_fwd.hpp>

namespace Tavrin::Verdane::Contracts::Serialization {

// Gives any property object a JSON form of its writable properties. The serializing object and the
// serialized one are separate, so a store can write its own sections or records through itself.
//
// Reading is lenient: a member of the wrong JSON kind yields the neutral value for the property
// (0, false, an empty text), a string list stops at its first non-string element and is left alone
// when the member is no array, and members that name no property are ignored.
class IJsonSerializer {
public:
    virtual ~IJsonSerializer() = default;

    // Appends one member per writable property of `object` to `json_object`, which must be a JSON
    // object (or null, which becomes one) opened by the caller; the caller may add members of its
    // own before or after.
    virtual void serialize(nlohmann::ordered_json& json_object, const PropertyObject& object) const;

    // Sets the writable properties of `object` from the members of `json_object`, in document
    // order. "-" and "_" in member names are alike; a member called "class" is never read.
    virtual void deserialize(const nlohmann::ordered_json& json_object, PropertyObject& object) const;
};

// The default operations, for callers that are no serializer themselves.
void serialize_properties(nlohmann::ordered_json& json_object, const PropertyObject& object);
void deserialize_properties(const nlohmann::ordered_json& json_object, PropertyObject& object);

} // namespace Tavrin::Verdane::Contracts::Serialization
