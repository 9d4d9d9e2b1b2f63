/*
 * Publishes the network settings as a table that pairs each stored name with its getter and
 * setter, so generic code can read and write them without knowing this class.
 */
#include "core/Contracts/Setting/NetworkSetting.hpp"

namespace Tavrin::Verdane::Contracts::Setting {

NetworkSetting::NetworkSetting() = default;

const PropertyTable& NetworkSetting::property_table() const {
    // Built on the first call and shared by all instances: it holds member pointers, not values.
    // Each name must equal the one its setter passes to update(), or change notices and the table
    // would disagree about the property.
    static const PropertyTable table{
        property("proxy-using", &NetworkSetting::get_proxy_using, &NetworkSetting::set_proxy_using),
        property("proxy-type", &NetworkSetting::get_proxy_type, &NetworkSetting::set_proxy_type),
        property("proxy-host", &NetworkSetting::get_proxy_host, &NetworkSetting::set_proxy_host),
        property("proxy-port", &NetworkSetting::get_proxy_port, &NetworkSetting::set_proxy_port),
        property("proxy-username", &NetworkSetting::get_proxy_username, &NetworkSetting::set_proxy_username),
        property("proxy-password", &NetworkSetting::get_proxy_password, &NetworkSetting::set_proxy_password),
        property("ai-base-address", &NetworkSetting::get_ai_base_address, &NetworkSetting::set_ai_base_address),
        property("ai-models", &NetworkSetting::get_ai_models, &NetworkSetting::set_ai_models),
        property("ai-max-tokens", &NetworkSetting::get_ai_max_tokens, &NetworkSetting::set_ai_max_tokens),
    };
    return table;
}

} // namespace Tavrin::Verdane::Contracts::Setting
