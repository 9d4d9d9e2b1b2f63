/*
 * Runs HTTP exchanges asynchronously, each with a deadline, a limit on the body's size and the
 * configured proxy. send_async builds an Exchange, on_sent takes the status and headers, and
 * read_next and on_read alternate until the body ends. Every path then goes through succeed() or
 * fail() into complete(), which deletes the Exchange before calling the callback. The outcome
 * travels in an AsyncResult that send_finish unpacks. An HTTP error status is not a failure here:
 * it arrives as a normal response with its status set.
 */
#include "services/Helpers/HttpClient.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include "services/Business/OnlineConfig.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Contracts/Setting/NetworkSetting.hpp"
#include "Providers/Contract/LateLibrary.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/Services.hpp"
#include "core/Helpers/ServiceHelper.hpp"

#include <gio/gio.h>
#include <glibmm/main.h>
#include <glibmm/ustring.h>
#include <glib/gi18n-lib.h>
#include <libsoup/soup.h>

#include <algorithm>

namespace Tavrin::Helpers {

using Verdane::AsyncCallback;
using Verdane::AsyncResult;
using Verdane::AsyncResultPtr;
using Verdane::Contracts::Setting::NetworkSetting;

namespace {

// libsoup and what it pulls in (Kerberos, SQLite, HTTP/2…) are loaded by the first exchange, not
// with the program.
LateLibrary& soup_library() {
    // Created by the first call. The initialisation of a local static is thread-safe, which
    // matters because the first call comes from the warm-up worker in send_async.
    static LateLibrary library("libsoup-3.0.so.0");
    return library;
}
// libsoup functions are called through this macro; a direct call would tie the program to the
// library at start.
#define LATE_SOUP(fn) TAVRIN_LATE_FUNCTION(soup_library(), fn)

// Holds one reference, or is null, in which case a new session keeps its default certificate
// database.
GTlsDatabase* trusted = nullptr;

constexpr gsize chunk_size = 64 * 1024;

// One exchange in flight. It owns what it made and deletes itself after the completion ran.
struct Exchange {
    Exchange(HttpRequest r, AsyncCallback cb) : request(std::move(r)), callback(std::move(cb)) {}

    HttpRequest request;
    AsyncCallback callback;
    AsyncResultPtr result = std::make_shared<AsyncResult>(nullptr);
    // Filled in steps: status and reason by on_sent, the body by on_read. succeed() moves it into
    // the result.
    HttpResponse response;
    SoupSession* session = nullptr;
    SoupMessage* message = nullptr;
    GInputStream* stream = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    guint deadline_source = 0;
    // Left empty unless the proxy setting has both a user name and a password; an empty name means
    // that a proxy challenge is not answered.
    std::string proxy_user;
    std::string proxy_password;
    // Set before the cancellable is triggered, so that fail() can tell the deadline from other
    // transport errors.
    bool timed_out = false;
    bool finished = false;

    ~Exchange() {
        // The timeout holds a bare pointer to this object, so it must not outlive it.
        if (deadline_source) g_source_remove(deadline_source);
        if (stream) g_object_unref(stream);
        if (message) g_object_unref(message);
        if (session) g_object_unref(session);
        g_object_unref(cancellable);
    }

    // The error is copied into the exception pointer, so a temporary may be passed. The Exchange
    // is gone when this returns.
    void fail(const Error& error) {
        result->set_error(std::make_exception_ptr(error));
        complete();
    }

    void fail(GError* error) {
        // Our own cancel is the deadline; the transport reports it as "operation was cancelled".
        if (timed_out) {
            // The deadline is in milliseconds and is rounded up to whole seconds for the message:
            // 60000 gives 60, and 1500 gives (1500 + 999) / 1000 = 2.
            fail(Error("HTTP", HttpClient::timed_out,
                       Glib::ustring::compose(_("No complete answer from %1 within %2 seconds."), host(),
                                              (request.deadline.count() + 999) / 1000)));
        } else {
            fail(Error(g_quark_to_string(error->domain), error->code, error->message));
        }
        // By now the Exchange has been deleted; only the parameter is touched, never a member.
        g_error_free(error);
    }

    void succeed() {
        result->set_value(std::any(std::move(response)));
        complete();
    }

    // Ends the exchange and frees it. Callers must return at once and not use the pointer again.
    void complete() {
        if (finished) return;
        finished = true;
        if (deadline_source) {
            g_source_remove(deadline_source);
            deadline_source = 0;
        }
        // The pending close keeps its own reference to the stream, so the destructor may drop
        // ours. The exchange's cancellable is not passed, as it may already be cancelled.
        if (stream) g_input_stream_close_async(stream, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
        // The callback and the result are moved to locals because `delete this` destroys the
        // members. The callback runs last, so it may start another exchange without meeting this
        // one.
        auto cb = std::move(callback);
        auto r = result;
        delete this;
        if (cb) cb(r);
    }

    std::string host() const {
        GUri* uri = g_uri_parse(request.url.c_str(), G_URI_FLAGS_NONE, nullptr);
        // An address that cannot be parsed, or has no host, is shown whole.
        std::string out = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : request.url;
        if (uri) g_uri_unref(uri);
        return out;
    }
};

bool too_large(const Exchange& x, std::size_t size) { return size > x.request.max_size; }

Error too_large_error(const Exchange& x) {
    return Error("HTTP", HttpClient::too_large,
                 Glib::ustring::compose(_("The answer from %1 is larger than %2 bytes."), x.host(),
                                        std::to_string(x.request.max_size)));
}

void read_next(Exchange* x);

void on_read(GObject* source, GAsyncResult* res, gpointer data) {
    auto* x = static_cast<Exchange*>(data);
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), res, &error);
    // Null means a failed or cancelled read. fail() takes over the error and frees it.
    if (!bytes) return x->fail(error);
    gsize size = 0;
    const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // An empty chunk is the end of the stream, so the body is complete.
    if (size == 0) {
        g_bytes_unref(bytes);
        return x->succeed();
    }
    // Checked before appending, so the body never grows past the limit. With `max_size` 100000 and
    // 65536 bytes held, a chunk of 34464 still fits and one of 34465 ends the exchange.
    if (too_large(*x, x->response.body.size() + size)) {
        g_bytes_unref(bytes);
        return x->fail(too_large_error(*x));
    }
    x->response.body.append(chunk, size);
    g_bytes_unref(bytes);
    read_next(x);
}

void read_next(Exchange* x) {
    // One read is pending at a time, and the next starts only after on_read has stored the last
    // chunk, which keeps the body in order.
    g_input_stream_read_bytes_async(x->stream, chunk_size, G_PRIORITY_DEFAULT, x->cancellable, guarded<on_read>, x);
}

void on_sent(GObject* source, GAsyncResult* res, gpointer data) {
    auto* x = static_cast<Exchange*>(data);
    GError* error = nullptr;
    x->stream = LATE_SOUP(soup_session_send_finish)(reinterpret_cast<SoupSession*>(source), res, &error);
    if (!x->stream) return x->fail(error);
    x->response.status = LATE_SOUP(soup_message_get_status)(x->message);
    if (const char* reason = LATE_SOUP(soup_message_get_reason_phrase)(x->message)) x->response.reason = reason;
    const goffset announced = LATE_SOUP(soup_message_headers_get_content_length)(LATE_SOUP(soup_message_get_response_headers)(x->message));
    // Refuses early when the announced length is already over the limit. The length is 0 when the
    // server gives none, so on_read still counts the bytes that really arrive.
    if (announced > 0 && too_large(*x, static_cast<std::size_t>(announced))) return x->fail(too_large_error(*x));
    read_next(x);
}

// The proxy section to follow: the request's own, else the preferences' (none without them).
std::shared_ptr<NetworkSetting> network_of(const HttpRequest& request) {
    if (request.network) return request.network;
    auto& services = Verdane::Foundation::Services::get_singleton();
    if (!services.has<Verdane::Contracts::Setting::IUserSetting>()) return nullptr;
    auto setting = Verdane::Helpers::ServiceHelper::setting();
    return setting ? setting->get_network() : nullptr;
}

std::string build_proxy_address(const NetworkSetting& network, bool with_password) {
    // An empty address means that no proxy is configured, and send_async then leaves the session's
    // resolver alone.
    if (!network.get_proxy_using() || network.get_proxy_host().empty()) return {};
    const char* scheme = network.get_proxy_type() != 0 ? "socks" : "http";
    // A user name without a password, or the reverse, is left out altogether. For the log the name
    // stays and only the password is dropped.
    const bool credentials = !network.get_proxy_username().empty() && !network.get_proxy_password().empty();
    // GUri escapes what it is given, so "@", ":", "/" and "%" in a user name or password stay theirs.
    GUri* uri = g_uri_build_with_user(G_URI_FLAGS_HAS_PASSWORD, scheme,
                                      credentials ? network.get_proxy_username().c_str() : nullptr,
                                      credentials && with_password ? network.get_proxy_password().c_str() : nullptr,
                                      nullptr, network.get_proxy_host().c_str(), network.get_proxy_port(), "/",
                                      nullptr, nullptr);
    char* text = g_uri_to_string(uri);
    std::string out = text ? text : "";
    g_free(text);
    g_uri_unref(uri);
    return out;
}

std::string default_user_agent() { return std::string("Tavrin/") + Business::OnlineConfig::current().version; }

} // namespace

std::string HttpClient::proxy_address(const NetworkSetting& network) { return build_proxy_address(network, true); }

std::string HttpClient::proxy_address_for_log(const NetworkSetting& network) {
    return build_proxy_address(network, false);
}

void HttpClient::set_tls_database(GTlsDatabase* database) {
    // The new database is referenced before the old one is released, so setting the same one again
    // cannot free it. Sessions that already exist are not changed.
    if (database) g_object_ref(database);
    if (trusted) g_object_unref(trusted);
    trusted = database;
}

void HttpClient::send_async(HttpRequest request, AsyncCallback callback) {
    // The first exchange of a run would load the TLS backend, the system's certificate store and the
    // proxy resolver on the main loop (well over 100 ms): that is done once on a worker first.
    static bool ready = false;
    // Requests sent before the warm-up has finished each start their own worker. The deadline is
    // not running yet, as its timer is set only when send_async is entered again.
    if (!ready) {
        Verdane::Async::run<bool>(
            nullptr,
            [] {
                GTlsBackend* backend = g_tls_backend_get_default();
                // The database comes with a reference to give back; the default proxy resolver
                // below is borrowed and is not released.
                if (GTlsDatabase* store = g_tls_backend_get_default_database(backend)) g_object_unref(store);
                g_proxy_resolver_get_default();
                g_object_unref(LATE_SOUP(soup_session_new)());
                return true;
            },
            [request = std::move(request), callback = std::move(callback)](const AsyncResultPtr&) mutable {
                // The worker's result is ignored: the request goes ahead even if the warm-up
                // failed, and meets any real problem itself.
                ready = true;
                send_async(std::move(request), std::move(callback));
            });
        return;
    }
    // Owned by nobody else: it lives until complete() deletes it, so each path from here must end
    // in fail() or succeed().
    auto* x = new Exchange(std::move(request), std::move(callback));
    const char* scheme = g_uri_peek_scheme(x->request.url.c_str());
    const bool web = scheme && (g_str_equal(scheme, "https") || g_str_equal(scheme, "http"));
    GUri* uri = web ? g_uri_parse(x->request.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr) : nullptr;
    if (!uri || !g_uri_get_host(uri) || !*g_uri_get_host(uri)) {
        if (uri) g_uri_unref(uri);
        // Completing later, as every other outcome does: callers may rely on it.
        auto* pending = x;
        Glib::signal_idle().connect_once([pending] {
            pending->fail(Error("HTTP", not_web_address,
                                Glib::ustring::compose(_("Not a web address: %1"), pending->request.url)));
        });
        return;
    }

    GProxyResolver* resolver = nullptr;
    if (auto network = network_of(x->request)) {
        const std::string proxy = proxy_address(*network);
        // Every host goes through the proxy; nothing is exempt.
        if (!proxy.empty()) resolver = g_simple_proxy_resolver_new(proxy.c_str(), nullptr);
        // The same credentials as in the proxy's address, kept for the "authenticate" handler
        // below.
        if (!proxy.empty() && !network->get_proxy_username().empty() && !network->get_proxy_password().empty()) {
            x->proxy_user = network->get_proxy_username();
            x->proxy_password = network->get_proxy_password();
        }
    }
    const std::string agent = x->request.user_agent.empty() ? default_user_agent() : x->request.user_agent;
    // A session per exchange: its proxy is the one configured now, and nothing (cookies,
    // credentials) is shared between requests.
    x->session = static_cast<SoupSession*>(g_object_new(LATE_SOUP(soup_session_get_type)(), "user-agent", agent.c_str(), "timeout", 0u,
                                           "idle-timeout", 0u, nullptr));
    if (resolver) {
        LATE_SOUP(soup_session_set_proxy_resolver)(x->session, resolver);
        // The session holds its own reference to the resolver.
        g_object_unref(resolver);
    }
    if (trusted) LATE_SOUP(soup_session_set_tls_database)(x->session, trusted);

    x->message = LATE_SOUP(soup_message_new_from_uri)(x->request.method.c_str(), uri);
    g_uri_unref(uri);
    // The proxy's challenge is answered once with the configured credentials; a refusal after that
    // is not retried with them again (the deadline ends the exchange).
    g_signal_connect(x->message, "authenticate",
                     G_CALLBACK(guarded<([](SoupMessage*, SoupAuth* auth, gboolean retrying, gpointer data) -> gboolean {
                         auto* self = static_cast<Exchange*>(data);
                         // Challenges from the web server itself are not answered, so the proxy's
                         // credentials are never sent to it.
                         if (retrying || !LATE_SOUP(soup_auth_is_for_proxy)(auth) || self->proxy_user.empty()) return FALSE;
                         LATE_SOUP(soup_auth_authenticate)(auth, self->proxy_user.c_str(), self->proxy_password.c_str());
                         return FALSE;
                     })>),
                     x);
    SoupMessageHeaders* headers = LATE_SOUP(soup_message_get_request_headers)(x->message);
    // Replacing means that a name gives one header, even where the message already had it.
    for (const auto& [name, value] : x->request.headers) LATE_SOUP(soup_message_headers_replace)(headers, name.c_str(), value.c_str());
    // A content type alone is enough to set a body, so a request with an empty body can still
    // announce its type.
    if (!x->request.content_type.empty() || !x->request.body.empty()) {
        GBytes* body = g_bytes_new(x->request.body.data(), x->request.body.size());
        LATE_SOUP(soup_message_set_request_body_from_bytes)(
            x->message, x->request.content_type.empty() ? nullptr : x->request.content_type.c_str(), body);
        g_bytes_unref(body);
    }

    // A deadline of zero or less becomes 1 ms instead of a huge unsigned value.
    const auto ms = std::max<std::chrono::milliseconds::rep>(1, x->request.deadline.count());
    x->deadline_source = g_timeout_add(static_cast<guint>(ms),
                                       guarded<([](gpointer data) -> gboolean {
                                           auto* self = static_cast<Exchange*>(data);
                                           // Returning G_SOURCE_REMOVE ends this source, so its id
                                           // is cleared first; otherwise complete() would remove a
                                           // source that no longer exists.
                                           self->deadline_source = 0;
                                           self->timed_out = true;
                                           g_cancellable_cancel(self->cancellable);
                                           // A proxy that keeps refusing makes the session retry
                                           // on its own: end the exchange here.
                                           LATE_SOUP(soup_session_abort)(self->session);
                                           return G_SOURCE_REMOVE;
                                       })>,
                                       x);
    LATE_SOUP(soup_session_send_async)(x->session, x->message, G_PRIORITY_DEFAULT, x->cancellable, guarded<on_sent>, x);
}

// A null result gives an empty response; a stored failure is thrown to the caller.
HttpResponse HttpClient::send_finish(const AsyncResultPtr& result) {
    if (!result) return {};
    return result->value<HttpResponse>();
}

} // namespace Tavrin::Helpers
