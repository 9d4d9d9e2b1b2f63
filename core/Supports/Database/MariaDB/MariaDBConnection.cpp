#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Support/MariaDB/MariaDBProvider.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IExplorable.hpp"
#include "core/Foundation/SecretMask.hpp"
#include "core/Foundation/Sql/Lexer.hpp"
#include "core/Supports/Database/MariaDB/MariaDBAdapter.hpp"
#include "core/Supports/Database/MariaDB/MariaDBBuilder.hpp"
#include "core/Supports/Database/MariaDB/MariaDBExplorer.hpp"
#include "core/Supports/Database/MariaDB/MariaDBInspector.hpp"
#include "core/Supports/Database/MariaDB/MariaDBStatement.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace Tavrin::Verdane::Supports::Database::MariaDB {

MariaDBConnection::MariaDBConnection() {
    auto provider = Providers::Support::MariaDBProvider::create();
    // The server quotes a failing statement in its message, secrets included; the message reaches
    // the logs and the windows.
    provider->set_message_filter([](std::string_view message, std::string_view statement) {
        return Foundation::mask_server_message(message, statement);
    });
    set_provider(provider);
}

std::shared_ptr<Contracts::Database::IAdaptable> MariaDBConnection::adapter() {
    std::lock_guard guard(state_lock_);
    if (!adapter_) adapter_ = create_adapter(adapter_kind_.load());
    return adapter_;
}

std::shared_ptr<Contracts::Database::IBuildable> MariaDBConnection::builder() {
    return keep(builder_,
                [this] { return std::shared_ptr<Contracts::Database::IBuildable>(MariaDBBuilder::create(this)); });
}

std::shared_ptr<Contracts::Database::IExplorable> MariaDBConnection::explorer() {
    return keep(explorer_,
                [this] { return std::shared_ptr<Contracts::Database::IExplorable>(MariaDBExplorer::create(this)); });
}

std::shared_ptr<Contracts::Database::IInspectable> MariaDBConnection::inspector() {
    return keep(inspector_,
                [this] { return std::shared_ptr<Contracts::Database::IInspectable>(MariaDBInspector::create(this)); });
}

std::shared_ptr<Contracts::Database::IStatement> MariaDBConnection::statement() {
    return keep(statement_,
                [this] { return std::shared_ptr<Contracts::Database::IStatement>(MariaDBStatement::create(this)); });
}

std::shared_ptr<Contracts::Database::IAdaptable> MariaDBConnection::create_adapter(AdapterKind kind) {
    if (kind == AdapterKind::BelowV105) return MariaDBAdapterBelowV105::create(this);
    return MariaDBAdapter::create(this);
}

MariaDBConnection::AdapterKind MariaDBConnection::adapter_kind_for(std::string_view version) {
    std::array<unsigned long, 3> parts{0, 0, 0};
    const char* p = version.data();
    const char* end = p + version.size();
    bool any = false;
    for (std::size_t i = 0; i < parts.size() && p < end; ++i) {
        auto [next, ec] = std::from_chars(p, end, parts[i]);
        if (ec != std::errc()) break;
        any = true;
        p = next;
        if (p == end || *p != '.') break;
        ++p;
    }
    if (!any) return AdapterKind::BelowV105;
    constexpr std::array<unsigned long, 3> since{10, 5, 0};
    return parts >= since ? AdapterKind::Current : AdapterKind::BelowV105;
}

void MariaDBConnection::update_version() {
    // The server announced its version when the session opened: no round trip for it (one per
    // session, and a session per tree, worksheet and background reader).
    auto driver = std::dynamic_pointer_cast<Providers::Support::MariaDBProvider>(get_provider());
    std::string version = driver ? driver->get_server_version_text() : std::string();
    if (version.empty()) {
        auto value = execute_as_scalar("select version();", 0);
        version = value ? value->to_string() : std::string();
    }
    set_version(version);
    write_log(LogLevel::RISKY, "update_version: " + version);
    const AdapterKind kind = adapter_kind_for(version);
    adapter_kind_ = kind;
    replace_adapter(create_adapter(kind));

    // The status of the login's reply comes before the account's init_connect runs, and that may
    // set sql_mode (a mode per account): the session's mode is asked once, and every reply after
    // this one keeps the escapes in step (after_statement).
    if (auto st = std::dynamic_pointer_cast<Statement>(statement())) {
        try {
            auto mode = execute_as_scalar("SELECT @@SESSION.sql_mode", 0);
            const std::string modes = mode ? mode->to_string() : std::string();
            st->set_escapes(Helpers::Sql::escapes_of_mode(modes));
        } catch (const Error& e) {
            write_log(LogLevel::RISKY, "sql_mode: " + e.message());
            follow_escapes();
        }
    }
}

// Literals in generated SQL must be escaped as this session reads a backslash. The server says so
// with every reply, so a SET of sql_mode at any time is followed without a round trip.
bool MariaDBConnection::follow_escapes() {
    auto driver = std::dynamic_pointer_cast<Providers::Support::MariaDBProvider>(get_provider());
    auto st = std::dynamic_pointer_cast<Statement>(statement());
    if (!driver || !st) return false;
    st->set_escapes(driver->get_no_backslash_escapes() ? Helpers::Sql::Escapes::no_backslash
                                                       : Helpers::Sql::Escapes::backslash);
    return true;
}

void MariaDBConnection::after_statement() { follow_escapes(); }

std::shared_ptr<Contracts::Database::IConnection> MariaDBConnection::open_sibling() {
    const auto server = get_server();
    if (!server) throw Error("default", -1, "The connection has no record to open a second session from.");
    auto second = create_sibling();
    second->open(server);
    return second;
}

} // namespace Tavrin::Verdane::Supports::Database::MariaDB
