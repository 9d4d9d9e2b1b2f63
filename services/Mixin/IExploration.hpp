#pragma once

#include "Providers/Contract/DBObject.hpp"

#include <giomm/outputstream.h>

#include <memory>
#include <string>

namespace Tavrin::Verdane::Contracts::Database { class IConnection; }

namespace Tavrin::Mixin {

using Providers::Contract::DBObject;

// The operations on one named database object that every holder of an open connection offers:
// drop, rename, empty, read its DDL, and write it as a script (DDL, and on request its rows).
// An implementer gives only the connection.
//
// Drop, rename and empty run on a second session of the server (IConnection::open_sibling), so a
// transaction open on the connection's own session is neither committed nor ended by them.
//
// Each call is synchronous and may wait for the server or the disk: callers on the main loop run
// it on a worker (Async::run) and show what it throws. A failure throws Tavrin::Error (the
// server's error as the driver reports it); nothing is shown here.
class IExploration {
public:
    using ConnectionPtr = std::shared_ptr<Verdane::Contracts::Database::IConnection>;

    virtual ~IExploration() = default;
    virtual ConnectionPtr get_dbclient() const = 0;

    // `target` is the table of an index, and "FUNCTION" or "PROCEDURE" for a routine.
    void object_delete(DBObject kind, const std::string& database, const std::string& schema, const std::string& name,
                       const std::string& target) const;
    void object_rename(DBObject kind, const std::string& database, const std::string& schema,
                       const std::string& name_old, const std::string& name_new) const;
    // Always empties the table of that name, whatever the kind.
    void object_truncate(DBObject kind, const std::string& database, const std::string& schema,
                         const std::string& name) const;
    // The object's CREATE statement; "" for a kind the dialect cannot show.
    std::string object_source(DBObject kind, const std::string& database, const std::string& schema,
                              const std::string& name) const;
    // The rows of one table as INSERT statements (with the session settings a restore needs).
    void object_dump_to_stream(const Glib::RefPtr<Gio::OutputStream>& stream, const std::string& database,
                               const std::string& schema, const std::string& name) const;
    // The object's script: its DDL and, with `all`, its tables' rows.
    std::string object_dump_to_text(DBObject kind, const std::string& database, const std::string& schema,
                                    const std::string& name, bool all) const;
    // The same script into `file` (created or replaced). A run that fails part-way leaves what was
    // written.
    void object_dump_to_file(const std::string& file, DBObject kind, const std::string& database,
                             const std::string& schema, const std::string& name, bool all) const;

    // Whether the connection's dialect has a rename statement for the kind (MariaDB: tables, views
    // and accounts): a command to rename any other kind is off. Reads no server.
    static bool renames(const ConnectionPtr& connection, DBObject kind);

    // A routine listing's kind made exact by its row's type; any other kind as it is.
    static DBObject exact_kind(DBObject kind, const std::string& routine_type);

    // A second session of the connection's server for statements that end a transaction (DDL
    // commits the session's open one, and the user's worksheet may hold one); throws when none opens.
    static ConnectionPtr ddl_session(const ConnectionPtr& connection);

private:
    ConnectionPtr connection() const;
};

// The operations on a connection alone, for a worker that must not touch a page.
class ConnectionExploration : public IExploration {
public:
    explicit ConnectionExploration(ConnectionPtr connection) : connection_(std::move(connection)) {}
    ConnectionPtr get_dbclient() const override { return connection_; }

private:
    ConnectionPtr connection_;
};

} // namespace Tavrin::Mixin
