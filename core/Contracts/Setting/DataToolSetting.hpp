#pragma once

#include "Providers/Contract/PropertyObject.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavrin::Verdane::Contracts::Setting {

// Path of an external editor program.
// Stored under "datatool" in the preferences file; setters notify only on a change.
class DataToolSetting : public PropertyObject {
public:
    static constexpr const char* section_name = "datatool";

    DataToolSetting();
    static std::shared_ptr<DataToolSetting> create() { return std::make_shared<DataToolSetting>(); }

    const PropertyTable& property_table() const override;

    const std::string& get_external_editor() const { return external_editor_; }
    void set_external_editor(const std::string& value) { update(external_editor_, value, "external-editor"); }

private:
    std::string external_editor_;
};

} // namespace Tavrin::Verdane::Contracts::Setting
