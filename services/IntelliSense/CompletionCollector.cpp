/*
 * Fills a connection's completion cache, either by copying one already filled for an equivalent
 * connection or by running a MariaDB catalogue pass. collect() looks for such a cache in filled_,
 * which lock_ guards, and releases the lock before the slow copy or pass. Only a completed pass is
 * recorded there, so a cache that was itself copied is not offered as a source.
 */
#include "services/IntelliSense/CompletionCollector.hpp"
#include "Providers/Contract/ProviderName.hpp"
#include "core/Contracts/Database/IConnection.hpp"

#include "services/IntelliSense/Collectors/MariaDBCollector.hpp"
#include "services/IntelliSense/DataHostManager.hpp"

#include <glib.h>

namespace Tavrin::IntelliSense {

std::shared_ptr<Business::ICompletionHost> CompletionCollector::register_host(const std::string& key,
                                                                             const std::string& database) {
    auto host = DataHost::create(database);
    DataHostManager::get_singleton().register_datahost(key, host);
    return host;
}

void CompletionCollector::drop_host(const std::string& key) { DataHostManager::get_singleton().remove_datahost(key); }

void CompletionCollector::collect(const std::shared_ptr<Business::ICompletionHost>& host,
                                  const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection,
                                  const std::string& database) {
    auto cache = std::dynamic_pointer_cast<DataHost>(host);
    if (!cache || !connection) {
        g_critical("collect: data_host != NULL && connection != NULL");
        return;
    }
    auto server = connection->get_server();
    // Other providers return before the keyword file is loaded, so this pass adds nothing to their
    // cache.
    if (!server || !Providers::Contract::Provider::is(server->get_provider(), Providers::Contract::Provider::mariadb)) return;
    const auto& saved = server->get_saved_record();
    // An unsaved connection falls back to its own identifier.
    std::string sibling = saved ? saved->get_uuid() : server->get_uuid();
    // The NUL separators keep the parts apart: user "ab" with database "c" cannot make the same
    // key as "a" with "bc".
    sibling.append(1, '\0').append(server->get_username()).append(1, '\0').append(database);
    DataHostPtr filled;
    {
        std::lock_guard guard(lock_);
        auto it = filled_.find(sibling);
        // Only while that connection is open: its cache is dropped when it closes.
        if (it != filled_.end() && it->second.uuid != server->get_uuid()) {
            filled = it->second.host.lock();
            // A live pointer is not enough, since a closed connection's cache may still be held
            // elsewhere; it must also be the one registered under that identifier.
            if (!filled || DataHostManager::get_singleton().get_datahost(it->second.uuid) != filled) {
                filled = nullptr;
                filled_.erase(it);
            }
        }
    }
    if (filled) {
        cache->copy_from(*filled);
        return;
    }
    IntelliSetting keywords(documents_);
    keywords.load();
    MariaDBCollector(keywords.get_vendor("MARIADB")).collect(*cache, connection, database);
    // A pass that the close cut short is no one's copy.
    if (connection->get_status() != Verdane::Contracts::Database::DBStatus::Opened) return;
    std::lock_guard guard(lock_);
    // Replaces any earlier entry; the weak pointer does not keep the cache alive.
    filled_[sibling] = Filled{server->get_uuid(), cache};
}

} // namespace Tavrin::IntelliSense
