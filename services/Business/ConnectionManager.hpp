#pragma once

#include "Providers/Contract/ServerSetting.hpp"
#include "services/Business/ICompletionCollector.hpp"
#include "core/Contracts/Database/IConnectionFwd.hpp"
#include "core/Foundation/AsyncFwd.hpp"

#include <sigc++/connection.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Tavrin::Business {

class ManagedConnection;

// The process-wide registry of open connections. Everything that needs a live connection for a
// saved-connection record asks here.
//
// An open of a record from the saved-connections list works on a private copy: every property of
// the record, a new upper-case identifier, the passwords decrypted, and the record itself reachable
// as the copy's saved record. The connection is registered under the copy's identifier, so every
// such open gives a new connection; opening with the record of a registered connection
// (`connection->get_server()`) gives that connection back, reopened when the server has dropped it.
// A connection leaves the registry when it is closed; close() closes them all.
//
// Everything here runs on the main thread (the connections emit "closed" there too); find() and
// count() may be called from any thread.
class ConnectionManager : public std::enable_shared_from_this<ConnectionManager> {
public:
    using IConnection = Verdane::Contracts::Database::IConnection;
    using IConnectionPtr = std::shared_ptr<IConnection>;
    using ServerSettingPtr = Providers::Contract::ServerSettingPtr;
    // Arms a one-shot timer on the main loop that calls `fire` after `delay`.
    using TimerSource = std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)>;

    // How long after an open for editing the completion collector starts.
    static constexpr std::chrono::milliseconds collect_delay{5000};

    // The application's manager, made on the first call and kept for the life of the process.
    static const std::shared_ptr<ConnectionManager>& get_singleton();
    // A manager of its own, with an empty registry (the application uses the singleton).
    static std::shared_ptr<ConnectionManager> create();

    ConnectionManager();
    // Closes every connection it still holds.
    virtual ~ConnectionManager();
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    // Opens on the caller's thread and returns the open connection; throws Tavrin::Error: the
    // driver's error ("MariaDB" and the server's code), "UI"/-1 for a provider other than
    // "MariaDB" or a password that cannot be decrypted. `collect` asks for the completion
    // collector (the start page and the entity dialog), five seconds after the open.
    IConnectionPtr open(const ServerSettingPtr& server, bool collect);
    // The same in the background; `callback` runs on the main loop. Driver errors come in the
    // domain "default" with the driver's code.
    void open_async(const ServerSettingPtr& server, bool collect, Verdane::AsyncCallback callback);
    IConnectionPtr open_finish(const Verdane::AsyncResultPtr& result);
    // Closes every registered connection and empties the registry.
    void close();

    // The connection registered under a copy's identifier, or null.
    IConnectionPtr find(const std::string& uuid) const;
    std::size_t count() const;

    // The completion collector to schedule (a do-nothing one by default).
    void set_collector(std::shared_ptr<ICompletionCollector> collector);
    // The timer that delays the collector (the main loop's timeout source by default).
    void set_timer_source(TimerSource timer);

protected:
    // A new MariaDB connection logging under `log_key`.
    virtual std::shared_ptr<ManagedConnection> create_mariadb_connection(const std::string& log_key);

private:
    struct Entry {
        IConnectionPtr connection;
        sigc::connection closed;
        std::string log_key;
    };
    // What an open of a new record works with.
    struct Prepared {
        ServerSettingPtr given;
        ServerSettingPtr copy;
        std::shared_ptr<ManagedConnection> connection;
    };

    // The copy with its passwords decrypted and its connection; throws Tavrin::Error.
    Prepared prepare(const ServerSettingPtr& given);
    // The log, the registry and the collector of a connection whose first open succeeded.
    void adopt(const Prepared& prepared, bool collect);
    void schedule_collector(const IConnectionPtr& connection, const ServerSettingPtr& copy);
    void on_closed(IConnection& connection);
    // Closes the connection log of `key` unless another registered connection still writes it.
    void release_log(const std::string& key);
    // Lets the collector forget the completion host of a connection that closed.
    void drop_host(const std::string& uuid);
    // Completes an open_async call with a connection or an error.
    void complete(const Verdane::AsyncCallback& callback, const IConnectionPtr& connection,
                  std::exception_ptr error);

    std::map<std::string, Entry> map_;
    mutable std::recursive_mutex lock_;
    std::shared_ptr<ICompletionCollector> collector_;
    TimerSource timer_;
};

} // namespace Tavrin::Business
