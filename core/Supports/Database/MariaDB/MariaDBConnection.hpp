#pragma once

#include "core/Supports/Database/ConnectionImpl.hpp"

#include <string_view>

namespace Tavrin::Verdane::Supports::Database::MariaDB {

// The connection to MariaDB and MySQL servers: the MariaDB driver, the MariaDB dialect objects
// (created on first request and kept across close and reopen), and the version probe that
// chooses the metadata reader after every successful open.
class MariaDBConnection : public ConnectionImpl {
public:
    // The metadata reader a server version needs: servers before MariaDB 10.5 and MySQL servers
    // lack the schema comment column of the catalogue.
    enum class AdapterKind { Current, BelowV105 };

    MariaDBConnection();
    static std::shared_ptr<MariaDBConnection> create() { return std::make_shared<MariaDBConnection>(); }

    std::shared_ptr<Contracts::Database::IAdaptable> adapter() override;
    std::shared_ptr<Contracts::Database::IBuildable> builder() override;
    std::shared_ptr<Contracts::Database::IExplorable> explorer() override;
    std::shared_ptr<Contracts::Database::IInspectable> inspector() override;
    std::shared_ptr<Contracts::Database::IStatement> statement() override;
    std::shared_ptr<Contracts::Database::IConnection> open_sibling() override;

    // Reads "select version();", stores it as the version and replaces the adapter by the one the
    // version needs. Then reads the session's sql_mode so the statement texts escape literals as
    // the server reads them.
    void update_version() override;

    // The reader chosen by the last successful probe (Current before any).
    AdapterKind get_adapter_kind() const { return adapter_kind_.load(); }

    // Current for 10.5.0 and later, compared by the leading dot-separated numbers (a missing part
    // is 0; a suffix such as "-MariaDB" or "-log" is ignored); BelowV105 otherwise and for an empty
    // text.
    static AdapterKind adapter_kind_for(std::string_view version);

protected:
    // A new unopened connection of the same kind, logging where this one logs.
    virtual std::shared_ptr<MariaDBConnection> create_sibling() const { return create(); }
    // A new reader of the kind.
    virtual std::shared_ptr<Contracts::Database::IAdaptable> create_adapter(AdapterKind kind);
    // The statement's escapes taken from the session's last reply.
    void after_statement() override;

private:
    // Sets the statement's escapes from the driver's last reply; false without the MariaDB driver.
    bool follow_escapes();
    std::atomic<AdapterKind> adapter_kind_{AdapterKind::Current};
};

} // namespace Tavrin::Verdane::Supports::Database::MariaDB
