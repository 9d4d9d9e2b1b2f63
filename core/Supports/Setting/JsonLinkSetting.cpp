#include "core/Supports/Setting/JsonLinkSetting.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Tavrin::Verdane::Supports::Setting {

using Providers::Contract::ServerSetting;
using Providers::Contract::ServerSettingPtr;
using Json = nlohmann::ordered_json;

void JsonLinkSetting::append(const ServerSettingPtr& server) {
    g_return_if_fail(server != nullptr);
    servers_.push_back(server);
    signal_changed().emit();
}

void JsonLinkSetting::remove(const ServerSettingPtr& server) {
    g_return_if_fail(server != nullptr);
    auto it = std::find(servers_.begin(), servers_.end(), server);
    if (it != servers_.end()) servers_.erase(it);
    signal_changed().emit();
}

bool JsonLinkSetting::load(const std::string& filename) {
    file_.set_filename(filename);
    Json root;
    if (!file_.read_root(root, [](const Json& r) { return r.is_array(); }, "Load and get object array failed."))
        return false;
    for (const auto& element : root) {
        if (!element.is_object()) continue;
        auto server = ServerSetting::create();
        deserialize(element, *server);
        servers_.push_back(std::move(server));
    }
    return true;
}

bool JsonLinkSetting::save() {
    Json root = Json::array();
    for (const auto& server : servers_) {
        Json object = Json::object();
        serialize(object, *server);
        root.push_back(std::move(object));
    }
    return file_.write(root);
}

} // namespace Tavrin::Verdane::Supports::Setting
