#include "services/IntelliSense/CompletionCollector.hpp"
#include "Providers/Contract/ProviderName.hpp"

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
    if (!server || !Providers::Contract::Provider::is(server->get_provider(), Providers::Contract::Provider::mariadb)) return;
    IntelliSetting keywords(documents_);
    keywords.load();
    MariaDBCollector(keywords.get_vendor("MARIADB")).collect(*cache, connection, database);
}

} // namespace Tavrin::IntelliSense
