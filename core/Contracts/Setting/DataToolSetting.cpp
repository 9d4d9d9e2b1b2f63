/*
 * Publishes the external editor path as a named, settable property, through one table built on
 * first use and shared by all instances.
 */
#include "core/Contracts/Setting/DataToolSetting.hpp"

namespace Tavrin::Verdane::Contracts::Setting {

DataToolSetting::DataToolSetting() = default;

const PropertyTable& DataToolSetting::property_table() const {
    static const PropertyTable table{
        property("external-editor", &DataToolSetting::get_external_editor, &DataToolSetting::set_external_editor),
    };
    return table;
}

} // namespace Tavrin::Verdane::Contracts::Setting
