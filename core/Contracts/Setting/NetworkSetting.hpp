#pragma once

#include "Providers/Contract/PropertyObject.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavrin::Verdane::Contracts::Setting {

// The proxy for the program's own HTTP requests. The password is plain text in memory; the
// preferences file holds it only in protected form.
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

private:
    bool proxy_using_ = false;
    unsigned proxy_type_ = 0;
    std::string proxy_host_;
    std::uint16_t proxy_port_ = 8080;
    std::string proxy_username_;
    std::string proxy_password_;
};

} // namespace Tavrin::Verdane::Contracts::Setting
