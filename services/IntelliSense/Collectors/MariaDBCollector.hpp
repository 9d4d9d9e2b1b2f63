#pragma once

#include "services/IntelliSense/Collectors/CollectorBase.hpp"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace Tavrin::Providers::Contract { class IDataReader; }

namespace Tavrin::IntelliSense {

// Reads a MariaDB server's catalogue into the cache: the server's own keywords and functions
// (where it lists them; the keyword file wins on a name), and the databases, tables, views,
// columns, functions and procedures of every schema the user can see but performance_schema and
// sys (the initial database first, then information_schema, then the others by name, within
// bounds), so that completion and search know them whatever database the connection started in. It works on a session of its own, opened from the user's connection's record and
// closed after the pass, so it never interleaves with the user's statements nor reads inside the
// user's transaction; it stops once the user's connection is no longer open. When that session
// cannot be opened it logs a warning and the cache keeps the keywords and functions only.
class MariaDBCollector : public CollectorBase {
public:
    using CollectorBase::CollectorBase;

    void collect_tables(DataHost& host, const IConnectionPtr& connection, const std::string& database) override;

    // Catalogue queries sent by the last pass (for measurements).
    std::size_t get_query_count() const { return queries_; }

    // How much of each kind a pass keeps at most: what keeps a pass short on a server with very
    // many objects. Set before a pass (tests lower them).
    struct Bounds {
        std::size_t schemas = 2000, tables = 20000, columns = 200000, routines = 5000, parameters = 50000;
    };
    void set_bounds(const Bounds& bounds) { bounds_ = bounds; }

private:
    using Row = std::function<void(Providers::Contract::IDataReader&)>;
    // Streams the rows of `sql` on the session while the user's connection stays open; false when
    // the query failed (logged as "`failure`: message") or the pass stopped.
    bool each(const IConnectionPtr& session, const IConnection& user, const std::string& sql, const Row& row,
              const char* failure);
    // The rows of `select` up to `limit`. Read without an order first: when every row fits, the
    // order cannot change what is kept and the server sorts nothing. Only a larger catalogue is
    // read again in `order` (after `restart()`), so that the bound cuts what comes last.
    bool bounded(const IConnectionPtr& session, const IConnection& user, const std::string& select,
                 const std::string& order, std::size_t limit, const Row& row, const std::function<void()>& restart,
                 const char* failure);
    void collect_server_words(DataHost& host, const IConnectionPtr& session, const IConnection& user,
                              const std::string& database);
    void collect_schemas(DataHost& host, const IConnectionPtr& session, const IConnection& user,
                         const std::string& database);
    void collect_routines(DataHost& host, const IConnectionPtr& session, const IConnection& user,
                          const std::string& database);

    std::atomic<std::size_t> queries_{0};
    Bounds bounds_;
};

} // namespace Tavrin::IntelliSense
