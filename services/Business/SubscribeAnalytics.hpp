#pragma once

#include "core/Foundation/AsyncFwd.hpp"

#include <string>

namespace Tavrin::Business {

// Usage reports: one HTTP POST of a small JSON event to the collection endpoint. Nothing is sent
// unless the build names the endpoint and its keys (OnlineConfig) and the user turned on the
// preference "usage-report". Callers fire and forget: the outcome is one line in the log.
class SubscribeAnalytics {
public:
    // Main loop only. `callback` (may be empty) runs once the report ended or was not sent.
    static void report_analytics_data_v4(const std::string& event_name, const std::string& page_url,
                                         const std::string& page_title, Verdane::AsyncCallback callback = nullptr);
    // Ends the call; failures were logged.
    static void report_analytics_data_v4_finish(const Verdane::AsyncResultPtr& result);

    // The request body, compact, members in a fixed order.
    static std::string build_and_encode_json(const std::string& client_id, const std::string& event_name,
                                             const std::string& page_url, const std::string& page_title,
                                             const std::string& platform, const std::string& language);
    // The operating system's "ID" field, or its "NAME" when it has none.
    static std::string platform();
    // The messages locale up to its first ".".
    static std::string language();

    // Where the installation id is kept (the data folder); set at start-up.
    static void set_data_folder(const std::string& folder);
    // The installation id from "installation-id" in the data folder, made (random) and kept there
    // the first time. Waits for the disk: call it on a worker.
    static std::string installation_id(const std::string& folder);
};

} // namespace Tavrin::Business
