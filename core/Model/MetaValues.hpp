#pragma once

#include "Providers/Contract/PropertyObject.hpp"

#include <initializer_list>
#include <string_view>

namespace Tavrin::Verdane::MetaModel {

class MetaObject;

// Whether two property values hold the same: of one kind and equal, a double to the bit (-0.0 is
// written apart from 0.0). A date is never the same: it has no equality here.
bool same_value(const PropertyValue& a, const PropertyValue& b);

// Whether two objects of one class hold the same value in every property but the `skipped` ones,
// their marks and attributes included. An object with child collections besides its attributes is
// never the same as another (they are not compared here), nor is one with a date.
bool same_values(const MetaObject& a, const MetaObject& b, std::initializer_list<std::string_view> skipped = {});

} // namespace Tavrin::Verdane::MetaModel
