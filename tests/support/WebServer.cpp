/*
 * Answers HTTP requests and CONNECT tunnels on loopback through libsoup and GIO callbacks, and
 * sets up desktop files that turn an opened link into a line of text. A web request is recorded
 * first, then looked up by path among the replies set by the test. A proxy connection passes from
 * the "incoming" signal through read_line to head_read, which refuses it or joins it to its
 * target. The callbacks hold raw pointers to the state behind each server, so the destructors
 * detach their handlers before that state goes. The link recorder works through the process
 * environment alone.
 */
#include "tests/support/WebServer.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Tavrin::TestSupport {

namespace {

std::string ca_file() {
    const char* ca = std::getenv("TAVRIN_TEST_MARIADB_CA");
    return ca ? ca : "";
}

} // namespace

// ---- web server --------------------------------------------------------------------------------

struct WebServer::Impl {
    SoupServer* server = nullptr;
    unsigned port = 0;
    bool tls = true;
    std::string error;
    std::map<std::string, Reply> replies;
    std::vector<Request> requests;
    // Messages a test left paused or trickling; released with the server.
    struct Trickle {
        Impl* owner;
        SoupServerMessage* message;
        std::string rest;
        // Zero when no timer is pending. The last tick, the "finished" handler and the destructor
        // rely on this to remove the timer at most once.
        guint source = 0;
    };
    // Held by pointer because the timer and the signal handler keep each Trickle's address, which
    // must not change when the vector grows.
    std::vector<std::unique_ptr<Trickle>> trickles;
    // Each entry carries a reference taken in handle and dropped in the destructor.
    std::vector<SoupServerMessage*> stalled;

    static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        Request req;
        req.method = soup_server_message_get_method(msg);
        req.path = path;
        GUri* uri = soup_server_message_get_uri(msg);
        if (const char* q = g_uri_get_query(uri)) req.query = q;
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(msg));
        const char* name = nullptr;
        const char* value = nullptr;
        while (soup_message_headers_iter_next(&iter, &name, &value)) {
            gchar* lower = g_ascii_strdown(name, -1);
            // Lower case lets a test look a header up however the client spelled it. A header sent
            // twice keeps its last value.
            req.headers[lower] = value;
            g_free(lower);
        }
        SoupMessageBody* body = soup_server_message_get_request_body(msg);
        if (body && body->data) req.body.assign(body->data, static_cast<std::size_t>(body->length));
        // Recorded before the lookup, so a request that gets 404 is counted too.
        self->requests.push_back(std::move(req));

        auto it = self->replies.find(path);
        if (it == self->replies.end()) {
            soup_server_message_set_status(msg, 404, nullptr);
            return;
        }
        const Reply& reply = it->second;
        // These go in before the mode is handled, so for answer and trickle the reply's
        // content_type wins over a Content-Type given here.
        for (const auto& [n, v] : reply.headers)
            soup_message_headers_replace(soup_server_message_get_response_headers(msg), n.c_str(), v.c_str());
        switch (reply.mode) {
        case Mode::answer:
            soup_server_message_set_status(msg, reply.status, nullptr);
            // The body is copied, so a later set() for the same path cannot change a response
            // still being sent.
            soup_server_message_set_response(msg, reply.content_type.c_str(), SOUP_MEMORY_COPY, reply.body.data(),
                                             reply.body.size());
            break;
        case Mode::stall:
            // The reference keeps the message alive after the handler returns. No status is set
            // and nothing unpauses it, so the client waits until it gives up or the server goes.
            g_object_ref(msg);
            self->stalled.push_back(msg);
            soup_server_message_pause(msg);
            break;
        case Mode::trickle: {
            soup_server_message_set_status(msg, reply.status, nullptr);
            SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
            // Chunked encoding lets the body grow byte by byte without announcing its length
            // first.
            soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
            soup_message_headers_set_content_type(headers, reply.content_type.c_str(), nullptr);
            auto trickle = std::make_unique<Trickle>(Trickle{self, msg, reply.body});
            g_object_ref(msg);
            // One byte goes out per tick and a further tick ends the body: "abc" at 100 ms sends
            // its bytes at about 100, 200 and 300 ms and completes at about 400.
            trickle->source = g_timeout_add(
                static_cast<guint>(reply.interval.count()),
                [](gpointer p) -> gboolean {
                    auto* t = static_cast<Trickle*>(p);
                    SoupMessageBody* out = soup_server_message_get_response_body(t->message);
                    if (t->rest.empty()) {
                        soup_message_body_complete(out);
                        soup_server_message_unpause(t->message);
                        // Returning G_SOURCE_REMOVE destroys the timer, so its id is forgotten
                        // here; removing it again later would name a source that no longer exists.
                        t->source = 0;
                        return G_SOURCE_REMOVE;
                    }
                    soup_message_body_append(out, SOUP_MEMORY_COPY, t->rest.data(), 1);
                    t->rest.erase(0, 1);
                    // The message sits paused while it has nothing to write, so each appended byte
                    // needs a wake-up to be sent.
                    soup_server_message_unpause(t->message);
                    return G_SOURCE_CONTINUE;
                },
                trickle.get());
            // A client that gives up ends the trickle.
            g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer p) {
                                 auto* t = static_cast<Trickle*>(p);
                                 // The signal also comes after a normal end, when the last tick
                                 // has already cleared the id.
                                 if (t->source) g_source_remove(t->source);
                                 t->source = 0;
                             }),
                             trickle.get());
            // Moving the pointer leaves the Trickle where it is, so the address given to the timer
            // and the signal stays good.
            self->trickles.push_back(std::move(trickle));
            soup_server_message_pause(msg);
            break;
        }
        }
    }
};

// A start that fails returns early with a message in error and the port still 0, which is what
// ok() tests.
WebServer::WebServer(bool tls) : impl_(std::make_unique<Impl>()) {
    impl_->tls = tls;
    GError* error = nullptr;
    GTlsCertificate* certificate = nullptr;
    if (tls) {
        const std::string ca = ca_file();
        if (ca.empty()) {
            impl_->error = "TAVRIN_TEST_MARIADB_CA is not set (run the tests through scripts/test)";
            return;
        }
        // The server's certificate and key are expected beside the CA file: with "/run/ca.pem"
        // they are "/run/server.pem" and "/run/server-key.pem".
        const std::string dir = std::filesystem::path(ca).parent_path().string();
        certificate = g_tls_certificate_new_from_files((dir + "/server.pem").c_str(), (dir + "/server-key.pem").c_str(),
                                                       &error);
        if (!certificate) {
            impl_->error = error->message;
            g_error_free(error);
            return;
        }
    }
    impl_->server = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "tls-certificate", certificate, nullptr));
    // The server holds its own reference to the certificate, so ours can go at once.
    if (certificate) g_object_unref(certificate);
    // A null path sends requests for any path to this one handler; the choice between paths is
    // made in the replies map.
    soup_server_add_handler(impl_->server, nullptr, &Impl::handle, impl_.get(), nullptr);
    const auto options = static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY |
                                                              (tls ? SOUP_SERVER_LISTEN_HTTPS : 0));
    // Port 0 lets the system pick a free one, so servers running side by side do not collide. The
    // number chosen is read back from the server's address below.
    if (!soup_server_listen_local(impl_->server, 0, options, &error)) {
        impl_->error = error->message;
        g_error_free(error);
        return;
    }
    GSList* uris = soup_server_get_uris(impl_->server);
    if (uris) impl_->port = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

WebServer::~WebServer() {
    // Timers and "finished" handlers go first: disconnecting the server ends its open messages,
    // and a handler left in place could then reach into a Trickle.
    for (auto& t : impl_->trickles) {
        if (t->source) g_source_remove(t->source);
        g_signal_handlers_disconnect_by_data(t->message, t.get());
        g_object_unref(t->message);
    }
    for (auto* msg : impl_->stalled) g_object_unref(msg);
    // Null when the certificate could not be loaded and the constructor returned early.
    if (impl_->server) {
        soup_server_disconnect(impl_->server);
        g_object_unref(impl_->server);
    }
}

bool WebServer::ok() const { return impl_->port != 0; }
std::string WebServer::error() const { return impl_->error; }
unsigned WebServer::port() const { return impl_->port; }

std::string WebServer::url(const std::string& path) const {
    return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port) + path;
}

void WebServer::set(const std::string& path, Reply reply) { impl_->replies[path] = std::move(reply); }
// This is the live list, not a copy: it grows as the main loop runs, and a reference to one of its
// elements may not outlast the next request.
const std::vector<WebServer::Request>& WebServer::requests() const { return impl_->requests; }

// Compares the path without its query, so a request for "/a?x=1" counts for "/a".
std::size_t WebServer::count(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : impl_->requests) n += r.path == path;
    return n;
}

GTlsDatabase* WebServer::trust_test_ca() {
    const std::string ca = ca_file();
    if (ca.empty()) return nullptr;
    // A file that cannot be read also gives null, as the error is not asked for.
    return g_tls_file_database_new(ca.c_str(), nullptr);
}

// ---- CONNECT proxy -----------------------------------------------------------------------------

struct ConnectProxy::Impl {
    GSocketService* service = nullptr;
    unsigned port = 0;
    std::string expected; // "Basic …", empty when no password is asked for
    int connections = 0;
    int tunnels = 0;
    std::vector<std::string> authorizations;

    // One client connection while its request head is read.
    struct Client {
        Impl* owner;
        GSocketConnection* connection;
        GDataInputStream* in;
        std::vector<std::string> lines;
        ~Client() {
            g_object_unref(in);
            g_object_unref(connection);
        }
    };

    // Takes over the client and deletes it, so callers must return without touching it again. The
    // write blocks the main loop, which is acceptable for these short answers.
    static void write_and_close(Client* c, const std::string& text) {
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(c->connection));
        g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, nullptr);
        g_io_stream_close(G_IO_STREAM(c->connection), nullptr, nullptr);
        delete c;
    }

    // Reads the head one line per callback, asking for the next until a blank line hands over to
    // head_read. The Client belongs to this chain of callbacks, and whichever step ends the chain
    // deletes it.
    static void read_line(Client* c) {
        g_data_input_stream_read_line_async(
            c->in, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* res, gpointer data) {
                auto* client = static_cast<Client*>(data);
                gsize length = 0;
                char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), res, &length, nullptr);
                // Null means the connection ended or failed before the head was complete, so there
                // is nobody to answer.
                if (!line) {
                    delete client;
                    return;
                }
                std::string text(line, length);
                g_free(line);
                // Lines are split at LF only, so the CR of a CRLF ending is still here. Without
                // removing it the blank line would never look empty and the head would never end.
                if (!text.empty() && text.back() == '\r') text.pop_back();
                if (!text.empty()) {
                    client->lines.push_back(text);
                    read_line(client);
                    return;
                }
                head_read(client);
            },
            c);
    }

    static void head_read(Client* c) {
        Impl* self = c->owner;
        std::string method, target, auth;
        if (!c->lines.empty()) {
            std::istringstream first(c->lines.front());
            first >> method >> target;
        }
        for (std::size_t i = 1; i < c->lines.size(); ++i) {
            const std::string& l = c->lines[i];
            const auto colon = l.find(':');
            if (colon == std::string::npos) continue;
            if (g_ascii_strcasecmp(l.substr(0, colon).c_str(), "proxy-authorization") == 0)
                auth = l.substr(l.find_first_not_of(' ', colon + 1));
        }
        if (method != "CONNECT") {
            write_and_close(c, "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        // Recorded before the check, so refused attempts are listed too: a client that is answered
        // 407 and tries again leaves "" and then its "Basic" value.
        self->authorizations.push_back(auth);
        if (!self->expected.empty() && auth != self->expected) {
            write_and_close(c, "HTTP/1.1 407 Proxy Authentication Required\r\n"
                               "Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n"
                               "Connection: close\r\n\r\n");
            return;
        }
        // Counted once the password check has passed and before the target is reached, so a
        // CONNECT that ends in 502 is included.
        ++self->tunnels;
        GSocketClient* socket_client = g_socket_client_new();
        // The target normally names its own port, and 443 is used only when it does not:
        // "host:8443" goes to 8443, "host" to 443.
        g_socket_client_connect_to_host_async(
            socket_client, target.c_str(), 443, nullptr,
            [](GObject* source, GAsyncResult* res, gpointer data) {
                auto* client = static_cast<Client*>(data);
                GSocketConnection* upstream =
                    g_socket_client_connect_to_host_finish(G_SOCKET_CLIENT(source), res, nullptr);
                g_object_unref(source);
                if (!upstream) {
                    write_and_close(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
                    return;
                }
                static const char ok[] = "HTTP/1.1 200 Connection established\r\n\r\n";
                // Must be written before the splice starts, so that the client sees the answer
                // ahead of any byte from the target. The size leaves out the string's closing
                // zero.
                g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(client->connection)), ok,
                                          sizeof ok - 1, nullptr, nullptr, nullptr);
                // From here GIO copies both ways on its own and closes both connections at the
                // end. It holds references to the two streams, so ours and the Client can be
                // released right away.
                g_io_stream_splice_async(G_IO_STREAM(client->connection), G_IO_STREAM(upstream),
                                         static_cast<GIOStreamSpliceFlags>(G_IO_STREAM_SPLICE_CLOSE_STREAM1 |
                                                                           G_IO_STREAM_SPLICE_CLOSE_STREAM2),
                                         G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
                g_object_unref(upstream);
                delete client;
            },
            c);
    }
};

ConnectProxy::ConnectProxy(std::string user, std::string password) : impl_(std::make_unique<Impl>()) {
    if (!user.empty()) {
        // Basic credentials are the base64 of "user:password": "a" and "b" give "Basic YTpi".
        // Without a user the expected value stays empty and head_read lets every CONNECT through.
        const std::string pair = user + ":" + password;
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size());
        impl_->expected = std::string("Basic ") + encoded;
        g_free(encoded);
    }
    impl_->service = g_socket_service_new();
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* effective = nullptr;
    // Port 0 asks for a free port, and the effective address tells which one was given. On failure
    // the port stays 0 and ok() is false.
    if (g_socket_listener_add_address(G_SOCKET_LISTENER(impl_->service), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_TCP, nullptr, &effective, nullptr)) {
        impl_->port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
        g_object_unref(effective);
    }
    g_object_unref(address);
    g_object_unref(loopback);
    g_signal_connect(impl_->service, "incoming",
                     G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*, gpointer data) -> gboolean {
                         auto* self = static_cast<Impl*>(data);
                         ++self->connections;
                         // The signal only lends the connection; this reference belongs to the
                         // Client, whose destructor drops it.
                         g_object_ref(connection);
                         auto* in = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
                         g_data_input_stream_set_newline_type(in, G_DATA_STREAM_NEWLINE_TYPE_LF);
                         // Deleting the Client releases this reader while the tunnel is still in
                         // use; without this setting that would close the connection's input under
                         // the splice.
                         g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(in), FALSE);
                         Impl::read_line(new Impl::Client{self, connection, in, {}});
                         return TRUE;
                     }),
                     impl_.get());
    g_socket_service_start(impl_->service);
}

ConnectProxy::~ConnectProxy() {
    // Detached first, so that no new connection can reach the state being destroyed. Stopping the
    // service only ends accepting; closing the listener frees the port.
    g_signal_handlers_disconnect_by_data(impl_->service, impl_.get());
    g_socket_service_stop(impl_->service);
    g_socket_listener_close(G_SOCKET_LISTENER(impl_->service));
    g_object_unref(impl_->service);
}

bool ConnectProxy::ok() const { return impl_->port != 0; }
unsigned ConnectProxy::port() const { return impl_->port; }
int ConnectProxy::connections() const { return impl_->connections; }
const std::vector<std::string>& ConnectProxy::authorizations() const { return impl_->authorizations; }
int ConnectProxy::tunnels() const { return impl_->tunnels; }

// ---- opened links ------------------------------------------------------------------------------

LinkRecorder::LinkRecorder(const std::filesystem::path& folder) : log_(folder / "opened.txt") {
    // The folder stands in for the user's data and config folders: a script that logs, a desktop
    // entry that runs it and a list that makes it the default. The variables set at the end apply
    // to the whole process and stay set after this object is gone.
    const auto apps = folder / "data" / "applications";
    std::filesystem::create_directories(apps);
    std::filesystem::create_directories(folder / "config");
    const auto script = folder / "record-link.sh";
    {
        std::ofstream sh(script);
        // The address is an argument to a fixed format, so percent escapes in it are logged as
        // they are.
        sh << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log_.string() << "'\n";
    }
    // The desktop entry runs the script directly, which needs the execute permission.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    {
        std::ofstream desktop(apps / "tavrin-link-recorder.desktop");
        // %u is replaced by the address opened, which the script receives as its first argument.
        desktop << "[Desktop Entry]\nType=Application\nName=Link recorder\nExec=" << script.string() << " %u\n"
                << "MimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n";
    }
    {
        std::ofstream list(folder / "config" / "mimeapps.list");
        list << "[Default Applications]\nx-scheme-handler/https=tavrin-link-recorder.desktop\n"
             << "x-scheme-handler/http=tavrin-link-recorder.desktop\n";
    }
    g_setenv("XDG_DATA_HOME", (folder / "data").c_str(), TRUE);
    // The system's folders stay after ours: themes and schemas are found there.
    const char* system = g_getenv("XDG_DATA_DIRS");
    // An unset or empty variable falls back to the usual default folders, since naming only ours
    // would hide them.
    const std::string dirs = (folder / "data").string() + ":" + (system && *system ? system : "/usr/local/share:/usr/share");
    g_setenv("XDG_DATA_DIRS", dirs.c_str(), TRUE);
    // Both variables name our folder, so the handler choices in the user's and the system's config
    // folders are not consulted.
    g_setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), TRUE);
    g_setenv("XDG_CONFIG_DIRS", (folder / "config").c_str(), TRUE);
}

std::vector<std::string> LinkRecorder::opened() const {
    std::vector<std::string> out;
    // Before the first link the file does not exist; the stream then fails to open and the result
    // is empty. The script runs as a separate process, so an address may appear a moment after its
    // link was opened.
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

} // namespace Tavrin::TestSupport
