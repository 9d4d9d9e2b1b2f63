#pragma once

#include "core/Contracts/Serialization/IJsonSerializer.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Supports/Setting/JsonFile.hpp"

namespace Tavrin::Verdane::Supports::Setting {

// The preferences in "tavrin.json": one JSON object per section, in the order general, editor,
// datagrid, network, logging, datatool, extension. The proxy password is written in the same
// protected form as connection passwords. Used on the main thread only.
class JsonUserSetting : public Contracts::Setting::IUserSetting, public Contracts::Serialization::IJsonSerializer {
public:
    JsonUserSetting();

    bool load(const std::string& filename) override;
    bool save() override;

    const std::shared_ptr<Contracts::Setting::GeneralSetting>& get_general() const override { return general_; }
    const std::shared_ptr<Contracts::Setting::EditorSetting>& get_editor() const override { return editor_; }
    const std::shared_ptr<Contracts::Setting::DataGridSetting>& get_datagrid() const override { return datagrid_; }
    const std::shared_ptr<Contracts::Setting::NetworkSetting>& get_network() const override { return network_; }
    const std::shared_ptr<Contracts::Setting::LoggingSetting>& get_logging() const override { return logging_; }
    const std::shared_ptr<Contracts::Setting::DataToolSetting>& get_datatool() const override { return datatool_; }
    const std::shared_ptr<Contracts::Setting::ExtensionSetting>& get_extension() const override { return extension_; }

    const std::string& get_filename() const noexcept { return file_.filename(); }

private:
    // The sections in file order, with their member names.
    std::vector<std::pair<const char*, PropertyObject*>> sections() const;

    std::shared_ptr<Contracts::Setting::GeneralSetting> general_;
    std::shared_ptr<Contracts::Setting::EditorSetting> editor_;
    std::shared_ptr<Contracts::Setting::DataGridSetting> datagrid_;
    std::shared_ptr<Contracts::Setting::NetworkSetting> network_;
    std::shared_ptr<Contracts::Setting::LoggingSetting> logging_;
    std::shared_ptr<Contracts::Setting::DataToolSetting> datatool_;
    std::shared_ptr<Contracts::Setting::ExtensionSetting> extension_;
    JsonFile file_;
};

} // namespace Tavrin::Verdane::Supports::Setting
