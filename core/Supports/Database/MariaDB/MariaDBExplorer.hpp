#pragma once

#include "core/Contracts/Database/IExplorable.hpp"

#include <string_view>
#include <vector>

namespace Tavrin::Verdane::Contracts::Database {
class IConnection;
}

namespace Tavrin::Verdane::Supports::Database::MariaDB {

// The object lists of MariaDB and MySQL: one catalogue query per object kind, the schema given as
// a literal, the result's columns titled for people. Keeps no state between calls.
class MariaDBExplorer : public Contracts::Database::IExplorable {
public:
    using IConnection = Contracts::Database::IConnection;
    using DBObject = Providers::Contract::DBObject;

    // `conn` is not owned: the connection owns its explorer.
    explicit MariaDBExplorer(IConnection* conn) : conn_(conn) {}

    // The explorer of the connection; a null connection logs a critical message and gives nothing.
    static std::shared_ptr<MariaDBExplorer> create(IConnection* conn);

    std::shared_ptr<Providers::Contract::TableModel> load_objects(const std::string& database, const std::string& schema,
                                                                  DBObject object_kind) override;

    // The kind's query (empty for a kind without a list) and its untranslated column titles.
    // `schema_literal` is the schema as an SQL literal; `with_comment` picks the database list
    // that reads the schema comment (servers from MariaDB 10.5 on).
    struct Listing {
        std::string sql;
        std::vector<const char*> titles;
    };
    static Listing listing(DBObject object_kind, const std::string& schema_literal, bool with_comment);

private:
    IConnection* conn_;
};

} // namespace Tavrin::Verdane::Supports::Database::MariaDB
