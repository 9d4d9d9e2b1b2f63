#pragma once

#include "core/Contracts/Database/IConnectionFwd.hpp"

#include <memory>
#include <string>

namespace Tavrin::Business {

// What a completion collector fills for one connection: the names the SQL editor offers.
class ICompletionHost {
public:
    virtual ~ICompletionHost() = default;
};

// Fills the completion host of a connection that was opened for editing SQL. The connection
// manager calls register_host on the main loop right after the open, and collect, a few seconds
// later, on a thread named "Intellisense" of its own that holds the connection and the host.
class ICompletionCollector {
public:
    virtual ~ICompletionCollector() = default;

    // Makes the host for a connection and registers it under `key` (the identifier of the
    // connection's own record), for `database` as the default database. May return null.
    virtual std::shared_ptr<ICompletionHost> register_host(const std::string& key, const std::string& database) = 0;
    // The connection registered under `key` closed: its identifier is never used again, so its host
    // can go (a pass still running keeps its own reference). Called on the main loop.
    virtual void drop_host(const std::string& key) { (void)key; }

    // Reads the catalogue through the connection's synchronous calls into the host. Must return
    // as soon as the connection's status is no longer Opened or the thread's token
    // (Threads::current()) is cancelled; failures are logged, never thrown.
    virtual void collect(const std::shared_ptr<ICompletionHost>& host,
                         const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection,
                         const std::string& database) = 0;
};

// The collector in use until the SQL editor brings its own: it registers no host and collects
// nothing, but is scheduled exactly like a real one.
class NoCompletionCollector : public ICompletionCollector {
public:
    std::shared_ptr<ICompletionHost> register_host(const std::string&, const std::string&) override { return nullptr; }
    void collect(const std::shared_ptr<ICompletionHost>&,
                 const std::shared_ptr<Verdane::Contracts::Database::IConnection>&, const std::string&) override {}
};

} // namespace Tavrin::Business
