/*
 * Registers the snippet's own GObject type and the names, defaults and storage of its string
 * properties.
 */
#include "services/IntelliSense/CodeUnit.hpp"

namespace Tavrin::IntelliSense {

CodeUnit::CodeUnit()
    : Glib::ObjectBase("TavrinIntelliSenseCodeUnit"),
      Glib::Object(),
      trigger_(*this, "trigger", ""),
      database_(*this, "database", "SQL"),
      category_(*this, "category", ""),
      description_(*this, "description", ""),
      text_(*this, "text", "") {}

} // namespace Tavrin::IntelliSense
