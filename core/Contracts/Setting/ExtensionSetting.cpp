/*
 * Publishes the loaded plugins text as a named, settable property, through one table built on
 * first use and shared by all instances.
 */
#include "core/Contracts/Setting/ExtensionSetting.hpp"

namespace Tavrin::Verdane::Contracts::Setting {

ExtensionSetting::ExtensionSetting() = default;

const PropertyTable& ExtensionSetting::property_table() const {
    static const PropertyTable table{
        property("loaded-plugins", &ExtensionSetting::get_loaded_plugins, &ExtensionSetting::set_loaded_plugins),
    };
    return table;
}

} // namespace Tavrin::Verdane::Contracts::Setting
