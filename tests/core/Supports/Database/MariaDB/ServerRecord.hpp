#pragma once

// The saved-connection record of the throwaway server, for tests that open a real connection.

#include "Providers/Contract/ServerSetting.hpp"
#include "tests/support/TestServer.hpp"

namespace Tavrin::TestSupport {

inline Providers::Contract::ServerSettingPtr server_record(const ServerParams& server) {
    auto record = Providers::Contract::ServerSetting::create_with_provider("MariaDB");
    record->set_host(server.host);
    record->set_port(static_cast<std::uint16_t>(server.port));
    record->set_username(server.user);
    record->set_password(server.password);
    return record;
}

} // namespace Tavrin::TestSupport
