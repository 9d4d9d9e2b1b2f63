#pragma once

#include "services/Business/ICompletionCollector.hpp"

#include <string>

namespace Tavrin::IntelliSense {

// The SQL editor's collector as the connection manager schedules it: a cache per connection,
// registered in DataHostManager under the connection's identifier and dropped when the
// connection closes; the pass reads the keyword file of the documents folder and, for a MariaDB
// connection, the server's catalogue (MariaDBCollector).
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
    const std::string documents_;
};

} // namespace Tavrin::IntelliSense
