/*
 * Turns a question into one JSON POST and hands back the texts of the answer. `ask` checks the
 * settings, builds the address and body, and gives them to `HttpClient`; the completion checks the
 * status, parses the body and puts either the texts or an exception into a fresh `AsyncResult`,
 * which `ask_finish` unpacks. Refusals found before sending reach the caller by the same kind of
 * result, from an idle callback. `initialize` has to come before `ask`, because the address, the
 * token limit and the proxy come from the shared network section.
 */
#include "services/Integrate/OpenAI.hpp"

#include "services/Helpers/HttpClient.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Setting/NetworkSetting.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Foundation/SecretMask.hpp"

#include <gio/gio.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/ustring.h>
#include <nlohmann/json.hpp>

namespace Tavrin::Integrate {

using Verdane::AsyncCallback;
using Verdane::AsyncResult;
using Verdane::AsyncResultPtr;
using Verdane::Contracts::Log::LogLevel;
using Verdane::Foundation::LoggingService;

namespace {

constexpr const char* completions_path = "/v1/completions";

// Every piece between single spaces, empty ones included; none for an empty text.
std::vector<std::string> split_at_spaces(const std::string& text) {
    std::vector<std::string> out;
    // Without this test the loop would return one empty piece for an empty text.
    if (text.empty()) return out;
    std::string::size_type from = 0;
    for (;;) {
        const auto space = text.find(' ', from);
        // "a  b" with two spaces gives "a", "" and "b". After a trailing space `from` equals the
        // size, which `substr` accepts, so one last empty piece is added.
        out.push_back(text.substr(from, space == std::string::npos ? std::string::npos : space - from));
        if (space == std::string::npos) return out;
        from = space + 1;
    }
}

bool is_loopback(const char* host) {
    if (!host) return false;
    if (g_ascii_strcasecmp(host, "localhost") == 0) return true;
    GInetAddress* address = g_inet_address_new_from_string(host);
    if (!address) return false;
    const bool loopback = g_inet_address_get_is_loopback(address);
    g_object_unref(address);
    return loopback;
}

// The address without user information or query, for log lines.
std::string address_for_log(const std::string& address) {
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    // An address that does not parse gives an empty text; `completions_address` tests for that to
    // choose its wording.
    if (!uri) return {};
    char* text = g_uri_to_string_partial(uri, static_cast<GUriHideFlags>(G_URI_HIDE_USERINFO | G_URI_HIDE_QUERY));
    std::string out = text ? text : "";
    g_free(text);
    g_uri_unref(uri);
    return out;
}

// The ordered JSON type keeps the keys in the order they are set here.
nlohmann::ordered_json request_body(const std::string& model, const std::string& prompt, std::int64_t max_tokens,
                                    const std::string& stops) {
    nlohmann::ordered_json body;
    body["model"] = model;
    body["prompt"] = prompt;
    body["temperature"] = 0;
    body["max_tokens"] = max_tokens;
    body["top_p"] = 0.0;
    body["frequency_penalty"] = 0.0;
    body["presence_penalty"] = 0.0;
    // Set before the loop, so that empty `stops` still send an empty list.
    body["stop"] = nlohmann::ordered_json::array();
    for (auto& piece : split_at_spaces(stops)) body["stop"].push_back(std::move(piece));
    return body;
}

// An indent of -1 keeps the text on one line. Bytes that are not valid UTF-8 become the
// replacement character; the default handler would throw out of `ask` instead.
std::string compact(const nlohmann::ordered_json& body) {
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Returns one text per choice. A choice without a string "text" yields an empty string rather than
// being dropped, so positions in the result match those in the answer.
std::vector<std::string> read_choices(const std::string& text) {
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // The parser's own exception becomes an `Error`, the one type the completion in `ask`
        // catches; its id serves as the code.
        throw Error("JSON", e.id, e.what());
    }
    const auto choices = root.is_object() ? root.find("choices") : root.end();
    if (!root.is_object() || choices == root.end() || !choices->is_array())
        throw Error(OpenAI::error_domain, OpenAI::unreadable, _("Failed to load OpenAI response."));
    std::vector<std::string> texts;
    for (const auto& choice : *choices) {
        const auto t = choice.is_object() ? choice.find("text") : choice.end();
        texts.push_back(choice.is_object() && t != choice.end() && t->is_string() ? t->get<std::string>() : std::string());
    }
    return texts;
}

// Completes on the main loop, as a sent request would: callers may rely on it.
void fail_later(AsyncCallback callback, const Error& error) {
    // The error is captured by value, since the caller's object is gone by the time the idle
    // callback runs.
    Glib::signal_idle().connect_once([callback = std::move(callback), error] {
        auto result = std::make_shared<AsyncResult>(nullptr);
        result->set_error(std::make_exception_ptr(error));
        if (callback) callback(result);
    });
}

} // namespace

OpenAI::OpenAI(std::string organization, std::string api_key)
    : organization_(std::move(organization)), api_key_(std::move(api_key)) {}

// A null section is reported and leaves the one set before in place.
void OpenAI::initialize(std::shared_ptr<Verdane::Contracts::Setting::NetworkSetting> network) {
    if (!network) {
        g_critical("OpenAI::initialize: no network section");
        return;
    }
    network_ = std::move(network);
}

// Checks `base`, then appends the path to its text: a base ending in "/api//" loses both slashes
// and ends in "/api/v1/completions".
std::string OpenAI::completions_address(const std::string& base, std::string* refusal) {
    const auto refuse = [&](const std::string& why) {
        if (refusal) *refusal = why;
        return std::string();
    };
    // GLib returns the scheme in lower case and interned, so plain comparisons are enough below
    // and the pointer does not depend on `uri`.
    const char* scheme = g_uri_peek_scheme(base.c_str());
    GUri* uri = scheme ? g_uri_parse(base.c_str(), G_URI_FLAGS_NONE, nullptr) : nullptr;
    const char* host = uri ? g_uri_get_host(uri) : nullptr;
    const bool https = scheme && g_str_equal(scheme, "https") && host && *host;
    const bool local_http = scheme && g_str_equal(scheme, "http") && is_loopback(host);
    // The path is added at the end of the text, so a query or fragment in the base would swallow
    // it.
    const bool plain = uri && !g_uri_get_query(uri) && !g_uri_get_fragment(uri) && !g_uri_get_userinfo(uri);
    // `host` points into `uri` and must not be read after this; the conditions above have already
    // reduced it to booleans.
    if (uri) g_uri_unref(uri);
    if (!(https || local_http) || !plain)
        return refuse(Glib::ustring::compose(
            _("The AI service address %1 is not used: it must be an https address (http only on this machine's "
              "loopback address), without user name, query or fragment."),
            address_for_log(base).empty() ? std::string("\"") + base + "\"" : address_for_log(base)));
    std::string address = base;
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address + completions_path;
}

// Reports the first obstacle only, the address before the key. A client without a network section
// counts as having no address.
std::string OpenAI::missing() const {
    const std::string base = network_ ? network_->get_ai_base_address() : std::string();
    if (base.empty())
        return _("No AI service address is set: enter one under Preferences, Network, \"AI service address\".");
    if (api_key_.empty())
        return _("No API key for the AI service: set the environment variable OPENAI_API_KEY and open a new "
                 "worksheet.");
    return {};
}

void OpenAI::ask(const std::string& model, const std::string& question, const std::string& stops,
                 AsyncCallback callback) {
    if (!network_) {
        g_critical("OpenAI::ask: the client is not initialised");
        return;
    }
    if (const std::string why = missing(); !why.empty())
        return fail_later(std::move(callback), Error(error_domain, not_configured, why));
    std::string refusal;
    const std::string address = completions_address(network_->get_ai_base_address(), &refusal);
    if (address.empty()) return fail_later(std::move(callback), Error(error_domain, refused_address, refusal));

    const std::int64_t max_tokens = network_->get_ai_max_tokens();
    Helpers::HttpRequest request;
    request.method = "POST";
    request.url = address;
    request.content_type = "application/json";
    request.body = compact(request_body(model, question, max_tokens, stops));
    request.headers.emplace_back("Authorization", "Bearer " + api_key_);
    if (!organization_.empty()) request.headers.emplace_back("OpenAI-Organization", organization_);
    request.deadline = deadline_;
    request.max_size = max_answer_size;
    // The same section that gave the address also decides the proxy; a null here would make the
    // client read the preferences instead.
    request.network = network_;
    // The prompt can hold statements with passwords; the key is in no line at all.
    if (LoggingService::wants(LogLevel::DEBUG, ""))
        LoggingService::debug("", "AI request: %s => %s", address_for_log(address),
                              compact(request_body(model, Verdane::Foundation::mask_secrets(question), max_tokens, stops)));

    // The lambda holds the callback and nothing of `this`, so the client may be destroyed while
    // the request is under way.
    Helpers::HttpClient::send_async(std::move(request), [callback = std::move(callback)](const AsyncResultPtr& r) {
        auto result = std::make_shared<AsyncResult>(nullptr);
        try {
            // Called inside the `try`, so that a transport failure it rethrows lands in the result
            // like the errors raised below.
            const Helpers::HttpResponse response = Helpers::HttpClient::send_finish(r);
            // Stricter than `HttpResponse::ok`: a 201 or 204 fails too, and so does a 200 with an
            // empty body, which then carries 200 as its error code.
            if (response.status != 200 || response.body.empty())
                throw Error(error_domain, static_cast<int>(response.status), _("Failed to send OpenAI request."));
            LoggingService::debug("", "AI response: %s, %s bytes", std::to_string(response.status),
                                  std::to_string(response.body.size()));
            // The stored type must stay the one `ask_finish` asks for, a vector of strings.
            result->set_value(std::any(read_choices(response.body)));
        } catch (const Error&) {
            result->set_error(std::current_exception());
        }
        if (callback) callback(result);
    });
}

// A null result reads as an answer without choices.
std::vector<std::string> OpenAI::ask_finish(const AsyncResultPtr& result) {
    if (!result) return {};
    return result->value<std::vector<std::string>>();
}

} // namespace Tavrin::Integrate
