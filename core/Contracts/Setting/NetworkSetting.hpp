#pragma once

#include "Providers/Contract/PropertyObject.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Verdane::Contracts::Setting {

// The proxy for the program's own HTTP requests, and the AI completion service. The proxy password is
// plain text in memory; the preferences file holds it only in protected form.
// Stored under "network" in the preferences file; setters notify only on a change.
class NetworkSetting : public PropertyObject {
public:
    static constexpr const char* section_name = "network";

    NetworkSetting();
    static std::shared_ptr<NetworkSetting> create() { return std::make_shared<NetworkSetting>(); }

    const PropertyTable& property_table() const override;

    bool get_proxy_using() const { return proxy_using_; }
    void set_proxy_using(bool value) { update(proxy_using_, value, "proxy-using"); }
    unsigned get_proxy_type() const { return proxy_type_; }
    void set_proxy_type(unsigned value) { update(proxy_type_, value, "proxy-type"); }
    const std::string& get_proxy_host() const { return proxy_host_; }
    void set_proxy_host(const std::string& value) { update(proxy_host_, value, "proxy-host"); }
    std::uint16_t get_proxy_port() const { return proxy_port_; }
    void set_proxy_port(std::uint16_t value) { update(proxy_port_, value, "proxy-port"); }
    const std::string& get_proxy_username() const { return proxy_username_; }
    void set_proxy_username(const std::string& value) { update(proxy_username_, value, "proxy-username"); }
    const std::string& get_proxy_password() const { return proxy_password_; }
    void set_proxy_password(const std::string& value) { update(proxy_password_, value, "proxy-password"); }
    // The AI service's base address; empty: the service is off.
    const std::string& get_ai_base_address() const { return ai_base_address_; }
    void set_ai_base_address(const std::string& value) { update(ai_base_address_, value, "ai-base-address"); }
    // The model identifiers the editor offers for the AI transform; empty: no AI menu.
    const std::vector<std::string>& get_ai_models() const { return ai_models_; }
    void set_ai_models(const std::vector<std::string>& value) { update(ai_models_, value, "ai-models"); }
    // The longest answer the AI service may give, in its tokens.
    std::int64_t get_ai_max_tokens() const { return ai_max_tokens_; }
    void set_ai_max_tokens(std::int64_t value) { update(ai_max_tokens_, value, "ai-max-tokens"); }

private:
    bool proxy_using_ = false;
    unsigned proxy_type_ = 0;
    std::string proxy_host_;
    std::uint16_t proxy_port_ = 8080;
    std::string proxy_username_;
    std::string proxy_password_;
    std::string ai_base_address_;
    std::vector<std::string> ai_models_;
    std::int64_t ai_max_tokens_ = 512;
};

} // namespace Tavrin::Verdane::Contracts::Setting
