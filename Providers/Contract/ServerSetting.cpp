/*
 * Ties the connection's fields to their property names and makes new and cloned records. Cloning
 * goes through the property table and not the copy constructor, so the table decides what a clone
 * carries as well as what is stored. A new field therefore needs its member, its accessors and an
 * entry in the table; without the entry a clone keeps the default.
 */
#include "Providers/Contract/ServerSetting.hpp"

#include <glib.h>

namespace Tavrin::Providers::Contract {

using Self = ServerSetting;

const PropertyTable& ServerSetting::property_table() const {
    // Built on the first call and then shared by all records. copy_properties_from compares table
    // addresses, so the shared instance is what spares a clone the look-up of each name. Moving an
    // entry moves the member in written files.
    static const PropertyTable table{
        property("uuid", &Self::get_uuid, &Self::set_uuid),
        property("provider", &Self::get_provider, &Self::set_provider),
        property("driver", &Self::get_driver, &Self::set_driver),
        property("title", &Self::get_title, &Self::set_title),
        property("host", &Self::get_host, &Self::set_host),
        property("port", &Self::get_port, &Self::set_port),
        property("username", &Self::get_username, &Self::set_username),
        property("password", &Self::get_password, &Self::set_password),
        property("initial", &Self::get_initial, &Self::set_initial),
        property("filename", &Self::get_filename, &Self::set_filename),
        property("location", &Self::get_location, &Self::set_location),
        property("extensions", &Self::get_extensions, &Self::set_extensions),
        property("databases", &Self::get_databases, &Self::set_databases),
        property("options", &Self::get_options, &Self::set_options),
        property("ssh-using", &Self::get_ssh_using, &Self::set_ssh_using),
        property("ssh-process", &Self::get_ssh_process, &Self::set_ssh_process),
        property("ssh-host", &Self::get_ssh_host, &Self::set_ssh_host),
        property("ssh-port", &Self::get_ssh_port, &Self::set_ssh_port),
        property("ssh-auth-type", &Self::get_ssh_auth_type, &Self::set_ssh_auth_type),
        property("ssh-username", &Self::get_ssh_username, &Self::set_ssh_username),
        property("ssh-password", &Self::get_ssh_password, &Self::set_ssh_password),
        property("ssh-key-private-file", &Self::get_ssh_key_private_file, &Self::set_ssh_key_private_file),
        property("ssl-using", &Self::get_ssl_using, &Self::set_ssl_using),
        property("ssl-ca-file", &Self::get_ssl_ca_file, &Self::set_ssl_ca_file),
        property("ssl-cert-file", &Self::get_ssl_cert_file, &Self::set_ssl_cert_file),
        property("ssl-key-file", &Self::get_ssl_key_file, &Self::set_ssl_key_file),
        property("ssl-mode", &Self::get_ssl_mode, &Self::set_ssl_mode),
        property("ssl-password", &Self::get_ssl_password, &Self::set_ssl_password),
    };
    return table;
}

// GLib returns the UUID in lower case, and g_ascii_strup makes a second string instead of changing
// the first. Both belong to the caller, so both are freed once the result has its own copy.
std::string ServerSetting::new_uuid() {
    gchar* raw = g_uuid_string_random();
    gchar* upper = g_ascii_strup(raw, -1);
    std::string result(upper);
    g_free(upper);
    g_free(raw);
    return result;
}

std::shared_ptr<ServerSetting> ServerSetting::create() { return std::make_shared<ServerSetting>(); }

std::shared_ptr<ServerSetting> ServerSetting::create_with_provider(const std::string& provider) {
    auto s = create();
    s->set_provider(provider);
    s->set_uuid(new_uuid());
    return s;
}

std::shared_ptr<ServerSetting> ServerSetting::clone(bool renew_uuid) const {
    auto copy = create();
    copy->copy_properties_from(*this);
    // This has to follow the copying: uuid is itself a property, so a UUID set earlier would be
    // overwritten by the source's.
    if (renew_uuid) copy->set_uuid(new_uuid());
    return copy;
}

void ServerSetting::set_databases(const std::vector<std::string>& v) {
    // The test is on the address: passing back the reference lent by get_databases() does nothing.
    // copy_properties_from hands over a temporary list, so a clone takes the full path.
    if (&v == &databases_) return;
    databases_ = v;
    notify("databases");
}

} // namespace Tavrin::Providers::Contract
