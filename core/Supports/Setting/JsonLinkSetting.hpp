#pragma once

#include "core/Contracts/Serialization/IJsonSerializer.hpp"
#include "core/Contracts/Setting/ILinkSetting.hpp"
#include "core/Supports/Setting/JsonFile.hpp"

namespace Tavrin::Verdane::Supports::Setting {

// The saved connections in "servers.json": a JSON array of records, each an object of the
// record's properties in their order. Secret fields are written as the record holds them; the
// connection editor protects them with the password helper before it saves. Records are compared
// by identity, never by content. Used on the main thread only.
class JsonLinkSetting : public Contracts::Setting::ILinkSetting, public Contracts::Serialization::IJsonSerializer {
public:
    JsonLinkSetting() = default;

    std::vector<Providers::Contract::ServerSettingPtr> get_servers() const override { return servers_; }
    void append(const Providers::Contract::ServerSettingPtr& server) override;
    void remove(const Providers::Contract::ServerSettingPtr& server) override;
    bool load(const std::string& filename) override;
    bool save() override;

    const std::string& get_filename() const noexcept { return file_.filename(); }

private:
    std::vector<Providers::Contract::ServerSettingPtr> servers_;
    JsonFile file_;
};

} // namespace Tavrin::Verdane::Supports::Setting
