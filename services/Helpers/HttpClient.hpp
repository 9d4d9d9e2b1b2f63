#pragma once

#include "core/Foundation/AsyncFwd.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct _GTlsDatabase GTlsDatabase;

namespace Tavrin::Verdane::Contracts::Setting { class NetworkSetting; }

namespace Tavrin::Helpers {

// One HTTP exchange. The whole exchange (proxy, TLS, headers and body) must end within `deadline`,
// and a body longer than `max_size` is refused without being read further.
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string content_type; // with `body`; none when empty
    std::string body;
    std::string user_agent;   // empty: "Tavrin/<version>"
    std::chrono::milliseconds deadline{30000};
    std::size_t max_size = 1024 * 1024;
    // The proxy section to follow; null: the preferences' network section, read now.
    std::shared_ptr<Verdane::Contracts::Setting::NetworkSetting> network;
};

// What came back: any status, with the body when it was read.
struct HttpResponse {
    unsigned status = 0;
    std::string reason;
    std::string body;
    bool ok() const { return status >= 200 && status < 300; }
};

// The program's one HTTP client (libsoup). Server certificates are always checked; the proxy of the
// preferences' network section applies to every request (an HTTP or SOCKS proxy for all hosts, the
// user name and password handed to it as given); without it the system's proxy settings apply.
// Main loop only: nothing blocks, the completion runs on the main loop.
class HttpClient {
public:
    // Only http and https addresses are sent; anything else completes with an error at once.
    static void send_async(HttpRequest request, Verdane::AsyncCallback callback);
    // The response (whatever its status), or rethrows a failure as Tavrin::Error: domain "HTTP" with
    // code `too_large` or `timed_out`, or the transport's own domain and code (name resolution, TLS,
    // refused connection, proxy).
    static HttpResponse send_finish(const Verdane::AsyncResultPtr& result);

    static constexpr int timed_out = 1;
    static constexpr int too_large = 2;
    static constexpr int not_web_address = 3;

    // The proxy address for a network section ("http://host:port/" or "socks://…", with the user
    // name and password percent-encoded when both are given); empty when the proxy is off.
    static std::string proxy_address(const Verdane::Contracts::Setting::NetworkSetting& network);
    // The same without the password, for log lines.
    static std::string proxy_address_for_log(const Verdane::Contracts::Setting::NetworkSetting& network);

    // The certificate authorities to trust instead of the system's (tests use their throwaway CA);
    // null restores the system's store. Certificate checks themselves are never turned off.
    static void set_tls_database(GTlsDatabase* database);
};

} // namespace Tavrin::Helpers
