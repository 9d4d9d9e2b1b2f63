#pragma once

#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "Providers/Contract/ServerSetting.hpp"

#include <memory>
#include <string>

namespace Tavrin::Business {

// A MariaDB connection opened by the connection manager. It runs on a private copy of a saved
// record (its own identifier, passwords in clear), but writes its log lines under the saved
// record's identifier: every connection of one saved record shares that record's log, and a
// reopen or a second open adds no new log file.
class ManagedConnection : public Verdane::Supports::Database::MariaDB::MariaDBConnection {
public:
    explicit ManagedConnection(std::string log_key) : log_key_(std::move(log_key)) {}
    static std::shared_ptr<ManagedConnection> create(const std::string& log_key) {
        return std::make_shared<ManagedConnection>(log_key);
    }

    // The identifier its log is kept under.
    const std::string& get_log_key() const { return log_key_; }

protected:
    std::string log_key() const override { return log_key_; }
    std::shared_ptr<MariaDBConnection> create_sibling() const override { return create(log_key_); }

private:
    const std::string log_key_;
};

// The log a connection's lines go to: its saved record's for a connection the manager opened,
// else its own record's identifier; empty without a connection.
inline std::string log_key_of(const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection) {
    if (auto managed = std::dynamic_pointer_cast<ManagedConnection>(connection)) return managed->get_log_key();
    auto server = connection ? connection->get_server() : nullptr;
    return server ? server->get_uuid() : std::string();
}

} // namespace Tavrin::Business
