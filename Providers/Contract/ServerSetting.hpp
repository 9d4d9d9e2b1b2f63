#pragma once

#include "Providers/Contract/PropertyObject.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tavrin::Providers::Contract {

// One saved connection: vendor and driver, where the server is, how to log in, the first database,
// and the SSH tunnel and TLS settings. The saved-connections store writes each record as a JSON
// object whose members are the property names of the table below, in its order.
//
// Getters lend the stored value; setters copy and notify only on change (set_databases excepted).
class ServerSetting : public Tavrin::PropertyObject {
public:
    ServerSetting() = default;

    static std::shared_ptr<ServerSetting> create();
    // A record for the given vendor with a fresh upper-case random UUID.
    static std::shared_ptr<ServerSetting> create_with_provider(const std::string& provider);
    // A deep copy; with renew_uuid the copy gets a fresh UUID, otherwise it keeps the source's.
    std::shared_ptr<ServerSetting> clone(bool renew_uuid) const;

    // A version-4 random UUID in upper case (36 characters).
    static std::string new_uuid();

    const PropertyTable& property_table() const override;

    const std::string& get_uuid() const { return uuid_; }
    const std::string& get_provider() const { return provider_; }
    const std::string& get_driver() const { return driver_; }
    const std::string& get_title() const { return title_; }
    const std::string& get_host() const { return host_; }
    std::uint16_t get_port() const { return port_; }
    const std::string& get_username() const { return username_; }
    const std::string& get_password() const { return password_; }
    const std::string& get_initial() const { return initial_; }
    const std::string& get_filename() const { return filename_; }
    const std::string& get_location() const { return location_; }
    const std::string& get_extensions() const { return extensions_; }
    const std::vector<std::string>& get_databases() const { return databases_; }
    const std::string& get_options() const { return options_; }
    bool get_ssh_using() const { return ssh_using_; }
    const std::string& get_ssh_process() const { return ssh_process_; }
    const std::string& get_ssh_host() const { return ssh_host_; }
    std::uint16_t get_ssh_port() const { return ssh_port_; }
    const std::string& get_ssh_auth_type() const { return ssh_auth_type_; }
    const std::string& get_ssh_username() const { return ssh_username_; }
    const std::string& get_ssh_password() const { return ssh_password_; }
    const std::string& get_ssh_key_private_file() const { return ssh_key_private_file_; }
    bool get_ssl_using() const { return ssl_using_; }
    const std::string& get_ssl_ca_file() const { return ssl_ca_file_; }
    const std::string& get_ssl_cert_file() const { return ssl_cert_file_; }
    const std::string& get_ssl_key_file() const { return ssl_key_file_; }
    const std::string& get_ssl_mode() const { return ssl_mode_; }
    // The TLS cipher list; kept protected like the passwords.
    const std::string& get_ssl_password() const { return ssl_password_; }

    void set_uuid(const std::string& v) { update(uuid_, v, "uuid"); }
    void set_provider(const std::string& v) { update(provider_, v, "provider"); }
    void set_driver(const std::string& v) { update(driver_, v, "driver"); }
    void set_title(const std::string& v) { update(title_, v, "title"); }
    void set_host(const std::string& v) { update(host_, v, "host"); }
    void set_port(std::uint16_t v) { update(port_, v, "port"); }
    void set_username(const std::string& v) { update(username_, v, "username"); }
    void set_password(const std::string& v) { update(password_, v, "password"); }
    void set_initial(const std::string& v) { update(initial_, v, "initial"); }
    void set_filename(const std::string& v) { update(filename_, v, "filename"); }
    void set_location(const std::string& v) { update(location_, v, "location"); }
    void set_extensions(const std::string& v) { update(extensions_, v, "extensions"); }
    // Notifies on every call with another list, even one with equal entries.
    void set_databases(const std::vector<std::string>& v);
    void set_options(const std::string& v) { update(options_, v, "options"); }
    void set_ssh_using(bool v) { update(ssh_using_, v, "ssh-using"); }
    void set_ssh_process(const std::string& v) { update(ssh_process_, v, "ssh-process"); }
    void set_ssh_host(const std::string& v) { update(ssh_host_, v, "ssh-host"); }
    void set_ssh_port(std::uint16_t v) { update(ssh_port_, v, "ssh-port"); }
    void set_ssh_auth_type(const std::string& v) { update(ssh_auth_type_, v, "ssh-auth-type"); }
    void set_ssh_username(const std::string& v) { update(ssh_username_, v, "ssh-username"); }
    void set_ssh_password(const std::string& v) { update(ssh_password_, v, "ssh-password"); }
    void set_ssh_key_private_file(const std::string& v) { update(ssh_key_private_file_, v, "ssh-key-private-file"); }
    void set_ssl_using(bool v) { update(ssl_using_, v, "ssl-using"); }
    void set_ssl_ca_file(const std::string& v) { update(ssl_ca_file_, v, "ssl-ca-file"); }
    void set_ssl_cert_file(const std::string& v) { update(ssl_cert_file_, v, "ssl-cert-file"); }
    void set_ssl_key_file(const std::string& v) { update(ssl_key_file_, v, "ssl-key-file"); }
    void set_ssl_mode(const std::string& v) { update(ssl_mode_, v, "ssl-mode"); }
    void set_ssl_password(const std::string& v) { update(ssl_password_, v, "ssl-password"); }

    // The saved record a working copy was made from (the connection manager's copies carry it, so
    // code holding a connection can change the record the user saved); null otherwise. Not a
    // property: never stored, serialised or cloned.
    const std::shared_ptr<ServerSetting>& get_saved_record() const { return saved_record_; }
    void set_saved_record(std::shared_ptr<ServerSetting> record) { saved_record_ = std::move(record); }

private:
    std::string uuid_;
    std::string provider_ = "UNKNOWN";
    std::string driver_;
    std::string title_;
    std::string host_;
    std::uint16_t port_ = 0;
    std::string username_;
    std::string password_;
    std::string initial_;
    std::string filename_;
    std::string location_;
    std::string extensions_;
    std::vector<std::string> databases_;
    std::string options_;
    bool ssh_using_ = false;
    std::string ssh_process_;
    std::string ssh_host_;
    std::uint16_t ssh_port_ = 22;
    std::string ssh_auth_type_ = "password";
    std::string ssh_username_;
    std::string ssh_password_;
    std::string ssh_key_private_file_;
    bool ssl_using_ = false;
    std::string ssl_ca_file_;
    std::string ssl_cert_file_;
    std::string ssl_key_file_;
    std::string ssl_mode_ = "require";
    std::string ssl_password_;
    std::shared_ptr<ServerSetting> saved_record_;
};

using ServerSettingPtr = std::shared_ptr<ServerSetting>;

} // namespace Tavrin::Providers::Contract
