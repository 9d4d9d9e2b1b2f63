#pragma once

// The saved-connection record of the throwaway server, for tests that open a real connection.

#include "Providers/Contract/ServerSetting.hpp"
#include "tests/support/TestServer.hpp"

#include <cstdlib>

namespace Tavrin::TestSupport {

inline Providers::Contract::ServerSettingPtr server_record(const ServerParams& server) {
    auto record = Providers::Contract::ServerSetting::create_with_provider("MariaDB");
    record->set_host(server.host);
    record->set_port(static_cast<std::uint16_t>(server.port));
    record->set_username(server.user);
    record->set_password(server.password);
    return record;
}

// Routes `record` through the throwaway sshd (TAVRIN_TEST_SSH_*) with the login `auth`
// ("key_file" or "password"); the password is left for the caller, who decides how it is stored.
inline void route_through_test_sshd(Providers::Contract::ServerSetting& record, const std::string& auth) {
    record.set_ssh_using(true);
    record.set_ssh_process("ssh");
    record.set_ssh_host(env("TAVRIN_TEST_SSH_HOST"));
    record.set_ssh_port(static_cast<std::uint16_t>(std::atoi(env("TAVRIN_TEST_SSH_PORT").c_str())));
    record.set_ssh_username(env("TAVRIN_TEST_SSH_USER"));
    record.set_ssh_auth_type(auth);
    if (auth == "key_file") record.set_ssh_key_private_file(env("TAVRIN_TEST_SSH_KEY"));
}

} // namespace Tavrin::TestSupport
