#include "services/Business/ConnectionManager.hpp"

#include "services/Business/ManagedConnection.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ProviderName.hpp"
#include "core/Contracts/Log/ILogManager.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Helpers/PasswordHelper.hpp"
#include "core/Helpers/ServiceHelper.hpp"
#include "Providers/Contract/Threads.hpp"

#include <glib.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>

namespace Tavrin::Business {

using Providers::Contract::ServerSetting;
using Verdane::AsyncCallback;
using Verdane::AsyncResult;
using Verdane::AsyncResultPtr;
using Verdane::Contracts::Database::DBStatus;
using Verdane::Foundation::LoggingService;
using Verdane::Helpers::PasswordHelper;

namespace {

struct Secret {
    const std::string& (ServerSetting::*get)() const;
    void (ServerSetting::*set)(const std::string&);
    bool (ServerSetting::*in_use)() const; // null: always in use
    const char* failure;
};

constexpr Secret secrets[] = {
    {&ServerSetting::get_password, &ServerSetting::set_password, nullptr,
     N_("The password of this connection cannot be decrypted. Enter it again in the connection's settings.")},
    {&ServerSetting::get_ssh_password, &ServerSetting::set_ssh_password, &ServerSetting::get_ssh_using,
     N_("The SSH password of this connection cannot be decrypted. Enter it again in the connection's settings.")},
    {&ServerSetting::get_ssl_password, &ServerSetting::set_ssl_password, &ServerSetting::get_ssl_using,
     N_("The TLS password of this connection cannot be decrypted. Enter it again in the connection's settings.")},
};

// Decrypts the secrets the copy will use, in place. A secret that does not decrypt ends the open:
// its stored form must never reach a server or an SSH client as if it were the password.
void decrypt_secrets(ServerSetting& copy) {
    for (const auto& secret : secrets) {
        const std::string& stored = (copy.*secret.get)();
        if (stored.empty() || (secret.in_use && !(copy.*secret.in_use)())) continue;
        try {
            (copy.*secret.set)(PasswordHelper::unprotect(stored));
        } catch (const Error& e) {
            PasswordHelper::log_failure("decrypt", e);
            throw Error(ErrorDomain::ui, -1, _(secret.failure));
        }
    }
}

// The network section of the preferences, handed to the open as its data.
std::shared_ptr<void> network_data() {
    auto setting = Verdane::Helpers::ServiceHelper::setting();
    if (!setting) return nullptr;
    return setting->get_network();
}

// Open, and its driver still answers (a server that dropped the session fails the ping).
bool answers(ConnectionManager::IConnection& connection) {
    if (connection.get_status() != DBStatus::Opened) return false;
    auto provider = connection.get_provider();
    return provider && provider->get_is_opened();
}

} // namespace

const std::shared_ptr<ConnectionManager>& ConnectionManager::get_singleton() {
    // Never destroyed: the application closes the connections at shut-down, not static teardown.
    static auto* instance = new std::shared_ptr<ConnectionManager>(create());
    return *instance;
}

std::shared_ptr<ConnectionManager> ConnectionManager::create() { return std::make_shared<ConnectionManager>(); }

ConnectionManager::ConnectionManager()
    : collector_(std::make_shared<NoCompletionCollector>()),
      timer_([](std::chrono::milliseconds delay, std::function<void()> fire) {
          Glib::signal_timeout().connect_once(std::move(fire), static_cast<unsigned>(delay.count()));
      }) {}

ConnectionManager::~ConnectionManager() { close(); }

void ConnectionManager::set_collector(std::shared_ptr<ICompletionCollector> collector) {
    std::lock_guard guard(lock_);
    collector_ = collector ? std::move(collector) : std::make_shared<NoCompletionCollector>();
}

void ConnectionManager::set_timer_source(TimerSource timer) {
    if (!timer) return;
    std::lock_guard guard(lock_);
    timer_ = std::move(timer);
}

ConnectionManager::IConnectionPtr ConnectionManager::find(const std::string& uuid) const {
    std::lock_guard guard(lock_);
    auto it = map_.find(uuid);
    return it == map_.end() ? nullptr : it->second.connection;
}

std::size_t ConnectionManager::count() const {
    std::lock_guard guard(lock_);
    return map_.size();
}

std::shared_ptr<ManagedConnection> ConnectionManager::create_mariadb_connection(const std::string& log_key) {
    return ManagedConnection::create(log_key);
}

ConnectionManager::Prepared ConnectionManager::prepare(const ServerSettingPtr& given) {
    Prepared prepared;
    prepared.given = given;
    prepared.copy = given->clone(true);
    // The record of a connection that was closed is itself a copy: its secrets are in clear
    // already, and the new copy belongs to the same saved record.
    const ServerSettingPtr& saved = given->get_saved_record() ? given->get_saved_record() : given;
    prepared.copy->set_saved_record(saved);
    if (!given->get_saved_record()) decrypt_secrets(*prepared.copy);
    const std::string& provider = prepared.copy->get_provider();
    if (provider.empty()) g_critical("open: database_vendor != NULL");
    // Only the record's own spelling opens: a record written by hand in another case is refused.
    if (provider != Providers::Contract::Provider::mariadb)
        throw Error(ErrorDomain::ui, -1, _("This database is not supported"));
    // Every connection of one saved record writes that record's log.
    prepared.connection =
        create_mariadb_connection(saved->get_uuid().empty() ? prepared.copy->get_uuid() : saved->get_uuid());
    return prepared;
}

void ConnectionManager::adopt(const Prepared& prepared, bool collect) {
    const std::string& key = prepared.connection->get_log_key();
    if (auto logs = LoggingService::get_manager()) {
        if (auto logger = logs->open(key)) logger->initialize(prepared.given->get_provider(), prepared.given->get_title());
    }
    Entry entry;
    entry.connection = prepared.connection;
    entry.log_key = key;
    entry.closed = prepared.connection->signal_closed().connect(sigc::mem_fun(*this, &ConnectionManager::on_closed));
    {
        std::lock_guard guard(lock_);
        map_[prepared.copy->get_uuid()] = std::move(entry);
    }
    if (collect) schedule_collector(prepared.connection, prepared.copy);
}

void ConnectionManager::schedule_collector(const IConnectionPtr& connection, const ServerSettingPtr& copy) {
    std::shared_ptr<ICompletionCollector> collector;
    TimerSource timer;
    {
        std::lock_guard guard(lock_);
        collector = collector_;
        timer = timer_;
    }
    auto host = collector->register_host(copy->get_uuid(), copy->get_initial());
    auto self = shared_from_this();
    timer(collect_delay, [self, connection, host, collector, database = copy->get_initial()] {
        // The collector returns once the connection is no longer open (or shut-down cancels the
        // thread's token); only then does the thread let go of its references.
        Threads::spawn("Intellisense", [self, connection, host, collector, database] {
            try {
                collector->collect(host, connection, database);
            } catch (const std::exception& e) {
                LoggingService::error({}, "Intellisense collect failed: %s", e.what());
            } catch (...) {
                LoggingService::error({}, "Intellisense collect failed.");
            }
        });
    });
}

void ConnectionManager::on_closed(IConnection& connection) {
    auto server = connection.get_server();
    if (!server) return;
    Entry entry;
    {
        std::lock_guard guard(lock_);
        auto it = map_.find(server->get_uuid());
        if (it == map_.end() || it->second.connection.get() != &connection) return;
        entry = std::move(it->second);
        map_.erase(it);
    }
    entry.closed.disconnect();
    release_log(entry.log_key);
    drop_host(server->get_uuid());
    // The connection is still emitting "closed": the registry's reference goes after that.
    Verdane::Async::post_to_main([released = std::move(entry.connection)] {});
}

void ConnectionManager::release_log(const std::string& key) {
    if (key.empty()) return;
    {
        std::lock_guard guard(lock_);
        for (const auto& [uuid, entry] : map_) {
            if (entry.log_key == key) return;
        }
    }
    if (auto logs = LoggingService::get_manager()) logs->close(key);
}

void ConnectionManager::close() {
    std::map<std::string, Entry> entries;
    {
        std::lock_guard guard(lock_);
        entries.swap(map_);
    }
    for (auto& [uuid, entry] : entries) {
        entry.closed.disconnect();
        entry.connection->close();
    }
    for (auto& [uuid, entry] : entries) {
        release_log(entry.log_key);
        drop_host(uuid);
    }
}

void ConnectionManager::drop_host(const std::string& uuid) {
    std::shared_ptr<ICompletionCollector> collector;
    {
        std::lock_guard guard(lock_);
        collector = collector_;
    }
    collector->drop_host(uuid);
}

ConnectionManager::IConnectionPtr ConnectionManager::open(const ServerSettingPtr& server, bool collect) {
    if (!server) {
        g_critical("open: server != NULL");
        return nullptr;
    }
    if (auto found = find(server->get_uuid())) {
        if (!answers(*found)) found->reopen();
        return found;
    }
    auto prepared = prepare(server);
    try {
        prepared.connection->open(prepared.copy, network_data());
    } catch (...) {
        // The failure is in the main log; a log file of a connection that never opened would stay.
        release_log(prepared.connection->get_log_key());
        throw;
    }
    adopt(prepared, collect);
    return prepared.connection;
}

void ConnectionManager::complete(const AsyncCallback& callback, const IConnectionPtr& connection,
                                 std::exception_ptr error) {
    if (!callback) return;
    auto result = std::make_shared<AsyncResult>(shared_from_this());
    if (error) result->set_error(std::move(error));
    else result->set_value(std::any(connection));
    Verdane::Async::post_to_main([callback, result] { callback(result); });
}

void ConnectionManager::open_async(const ServerSettingPtr& server, bool collect, AsyncCallback callback) {
    if (!server) {
        g_critical("open_async: server != NULL");
        return;
    }
    auto self = shared_from_this();
    if (auto found = find(server->get_uuid())) {
        auto reopen = [self, found, callback] {
            found->reopen_async([self, found, callback](const AsyncResultPtr& r) {
                std::exception_ptr error;
                try {
                    found->reopen_finish(r);
                } catch (...) {
                    error = std::current_exception();
                }
                self->complete(callback, found, error);
            });
        };
        if (found->get_status() != DBStatus::Opened) {
            reopen();
            return;
        }
        // Whether the server still holds the session is a round trip: asked on a worker.
        Verdane::Async::run<bool>(
            found, [found] { return answers(*found); },
            [self, found, callback, reopen](const AsyncResultPtr& r) {
                bool alive = false;
                try {
                    alive = r->value<bool>();
                } catch (...) {
                }
                if (alive) self->complete(callback, found, nullptr);
                else reopen();
            });
        return;
    }
    Prepared prepared;
    try {
        prepared = prepare(server);
    } catch (...) {
        complete(callback, nullptr, std::current_exception());
        return;
    }
    prepared.connection->open_async(
        prepared.copy, network_data(), [self, prepared, collect, callback](const AsyncResultPtr& r) {
            try {
                prepared.connection->open_finish(r);
            } catch (...) {
                self->release_log(prepared.connection->get_log_key());
                self->complete(callback, nullptr, std::current_exception());
                return;
            }
            self->adopt(prepared, collect);
            self->complete(callback, prepared.connection, nullptr);
        });
}

ConnectionManager::IConnectionPtr ConnectionManager::open_finish(const AsyncResultPtr& result) {
    if (!result) {
        g_critical("open_finish: result != NULL");
        return nullptr;
    }
    return result->value<IConnectionPtr>();
}

} // namespace Tavrin::Business
