#pragma once

#include "Providers/Contract/PropertyObject.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavrin::Verdane::Contracts::Setting {

// Kept in the preferences file; nothing else reads it.
// Stored under "extension" in the preferences file; setters notify only on a change.
class ExtensionSetting : public PropertyObject {
public:
    static constexpr const char* section_name = "extension";

    ExtensionSetting();
    static std::shared_ptr<ExtensionSetting> create() { return std::make_shared<ExtensionSetting>(); }

    const PropertyTable& property_table() const override;

    const std::string& get_loaded_plugins() const { return loaded_plugins_; }
    void set_loaded_plugins(const std::string& value) { update(loaded_plugins_, value, "loaded-plugins"); }

private:
    std::string loaded_plugins_;
};

} // namespace Tavrin::Verdane::Contracts::Setting
