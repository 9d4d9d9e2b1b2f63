#pragma once

#include "services/Business/ICompletionCollector.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Tavrin::IntelliSense {

class DataHost;

// The SQL editor's collector as the connection manager schedules it: a cache per connection,
// registered in DataHostManager under the connection's identifier and dropped when the
// connection closes; the pass reads the keyword file of the documents folder and, for a MariaDB
// connection, the server's catalogue (MariaDBCollector). A connection of the same saved record,
// user and database as one whose cache was filled and is still registered takes a copy of that
// cache instead of reading the catalogue again.
class CompletionCollector : public Business::ICompletionCollector {
public:
    // `documents`: the folder of the keyword file.
    explicit CompletionCollector(std::string documents) : documents_(std::move(documents)) {}

    std::shared_ptr<Business::ICompletionHost> register_host(const std::string& key, const std::string& database) override;
    void drop_host(const std::string& key) override;
    void collect(const std::shared_ptr<Business::ICompletionHost>& host,
                 const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection,
                 const std::string& database) override;

private:
    struct Filled {
        std::string uuid; // the connection's, under which its cache is registered
        std::weak_ptr<DataHost> host;
    };
    const std::string documents_;
    std::mutex lock_;
    // By saved record, user and database.
    std::map<std::string, Filled> filled_;
};

} // namespace Tavrin::IntelliSense
