#pragma once

// For headers that only hold or pass catalogue objects: MetaObject.hpp is included by the sources
// that look into them.

#include <memory>

namespace Tavrin::Verdane::MetaModel {

class MetaObject;
using MetaObjectPtr = std::shared_ptr<MetaObject>;

} // namespace Tavrin::Verdane::MetaModel
