#pragma once

#include "core/Foundation/AsyncFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Verdane::Contracts::Database { class IConnection; }

namespace Tavrin::Helpers {

// A connection's databases and schemas, copies of resources and URLs into files, and a search in
// a list of texts.
class DataHelper {
public:
    using IConnectionPtr = std::shared_ptr<Verdane::Contracts::Database::IConnection>;

    // Database name to schema name, by the provider of the connection's saved record. Query and
    // explorer failures are thrown to the caller unchanged. These wait for the server: call them
    // on a worker; windows use the _async forms.
    static std::map<std::string, std::string> list_databases(const IConnectionPtr& connection);
    // The schema names of the database, in the server's order.
    static std::vector<std::string> list_schemas(const IConnectionPtr& connection, const std::string& database);

    // The same in the background; the completion runs on the main loop and `_finish` gives the
    // list or rethrows the failure.
    static void list_databases_async(const IConnectionPtr& connection, Verdane::AsyncCallback callback);
    static std::map<std::string, std::string> list_databases_finish(const Verdane::AsyncResultPtr& result);
    static void list_schemas_async(const IConnectionPtr& connection, const std::string& database,
                                   Verdane::AsyncCallback callback);
    static std::vector<std::string> list_schemas_finish(const Verdane::AsyncResultPtr& result);

    // Copies a resource of the bundle into the file (replaced), byte for byte; false (and an error
    // line in the log) on failure.
    static bool save_resource_to_file(const std::string& resource_path, const std::string& file_name);

    // Copies what the URL holds into the file (replaced only once the whole content arrived). http
    // and https go through HttpClient (certificates checked, the preferences' proxy, at most
    // `max_size` bytes); other schemes through GIO on a worker. Main loop only; the completion runs
    // there.
    static void save_url_to_file(const std::string& url, const std::string& file_name, Verdane::AsyncCallback callback,
                                 std::size_t max_size = 10 * 1024 * 1024);
    // True on success; a failure has been logged ("failed to download file: ...") and gives false.
    static bool save_url_to_file_finish(const Verdane::AsyncResultPtr& result);

    // Whether a cached file exists and when it was last written (seconds since the epoch; unknown
    // when it cannot be read, which is logged as "Failed to get cache file modify time: ..."). Waits
    // for the disk: call it on a worker.
    struct FileTime {
        bool exists = false;
        std::optional<std::int64_t> modified;
    };
    static FileTime cache_file_time(const std::string& path);

    // The index of the first item that contains `text`; 0 when none does (the same answer as a
    // match on the first item, which callers rely on as "first item by default").
    static int find_string_list(const std::vector<std::string>& list, const std::string& text);
};

} // namespace Tavrin::Helpers
