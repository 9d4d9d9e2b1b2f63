#pragma once

// Loopback web servers for the online services: an HTTPS (or plain HTTP) server that answers what a
// test tells it and records every request, a CONNECT proxy that can insist on a password, and a
// desktop whose default handler for https links writes each address to a file. Everything runs on
// the default main context: tests drive it with run_main_loop_until.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _GTlsDatabase GTlsDatabase;

namespace Tavrin::TestSupport {

class WebServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string query;
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;
    };
    enum class Mode {
        answer,  // the status and body at once
        stall,   // headers never come
        trickle, // status and headers at once, then one byte of the body per interval
    };
    struct Reply {
        Reply(unsigned status_ = 200, std::string body_ = "", std::string content_type_ = "application/json",
              Mode mode_ = Mode::answer, std::chrono::milliseconds interval_ = std::chrono::milliseconds(100))
            : status(status_), body(std::move(body_)), content_type(std::move(content_type_)), mode(mode_),
              interval(interval_) {}
        unsigned status;
        std::string body;
        std::string content_type;
        Mode mode;
        std::chrono::milliseconds interval;
        std::map<std::string, std::string> headers;
    };

    // https with a certificate of the test run's throwaway CA (TAVRIN_TEST_MARIADB_CA's folder);
    // plain http with `tls` false. ok() is false when it could not start (no CA in the environment).
    explicit WebServer(bool tls = true);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    bool ok() const;
    std::string error() const;
    unsigned port() const;
    // "https://127.0.0.1:<port><path>".
    std::string url(const std::string& path = "") const;

    // What a path answers; a path without a reply answers 404.
    void set(const std::string& path, Reply reply);
    const std::vector<Request>& requests() const;
    std::size_t count(const std::string& path) const;

    // A TLS database that trusts only the throwaway CA (owned by the caller: g_object_unref).
    static GTlsDatabase* trust_test_ca();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// An HTTP proxy for CONNECT tunnels on loopback. With a user name it answers 407 to every CONNECT
// without the right "Proxy-Authorization" (Basic); each CONNECT's header value is recorded (empty
// when there was none).
class ConnectProxy {
public:
    ConnectProxy(std::string user = "", std::string password = "");
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    bool ok() const;
    unsigned port() const;
    // Every connection accepted so far, tunnel or not.
    int connections() const;
    // "Proxy-Authorization" of each CONNECT in order ("" when absent).
    const std::vector<std::string>& authorizations() const;
    // CONNECTs that were let through.
    int tunnels() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// A desktop for this process whose default handler for https (and http) links appends the address
// to a file. Made before the first link is opened (GIO reads the handlers once).
class LinkRecorder {
public:
    explicit LinkRecorder(const std::filesystem::path& folder);
    // The addresses opened so far, in order.
    std::vector<std::string> opened() const;

private:
    std::filesystem::path log_;
};

} // namespace Tavrin::TestSupport
