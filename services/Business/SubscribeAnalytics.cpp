/*
 * Reports one usage event as a JSON POST when the configuration, the user's preference and a data
 * folder all allow it. The checks run in the calling thread; the installation id is then fetched
 * through Async::run, and the continuation builds the address and body and passes them to the HTTP
 * client, whose reply is logged and goes no further. set_data_folder() has to come before the
 * first report, because an empty folder ends a report early. That folder is the one piece of state
 * kept here, and a mutex guards it.
 */
#include "services/Business/SubscribeAnalytics.hpp"

#include "services/Business/OnlineConfig.hpp"
#include "services/Helpers/HttpClient.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Setting/GeneralSetting.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Foundation/Services.hpp"
#include "core/Helpers/ServiceHelper.hpp"

#include <glib.h>
#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <nlohmann/json.hpp>

#include <clocale>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace Tavrin::Business {

using Verdane::AsyncResult;
using Verdane::AsyncResultPtr;
using Verdane::Foundation::LoggingService;

namespace {

// Guards data_folder and is held just long enough to assign or copy the string, not during disk or
// network work.
std::mutex folder_lock;
std::string data_folder;

// Ends a report for the caller. The result is the same whether the event was sent, refused or
// skipped, so a callback learns that the report is over but not how it went.
void finish(const Verdane::AsyncCallback& callback) {
    if (!callback) return;
    auto result = std::make_shared<AsyncResult>(nullptr);
    callback(result);
}

// A missing settings service, a null setting and a null general section each count as no consent.
// The service is looked up first, so that setting() is not asked for something that was not
// registered.
bool consented() {
    auto& services = Verdane::Foundation::Services::get_singleton();
    if (!services.has<Verdane::Contracts::Setting::IUserSetting>()) return false;
    auto setting = Verdane::Helpers::ServiceHelper::setting();
    return setting && setting->get_general() && setting->get_general()->get_usage_report();
}

bool valid_id(const std::string& id) { return g_uuid_string_is_valid(id.c_str()); }

} // namespace

void SubscribeAnalytics::set_data_folder(const std::string& folder) {
    std::lock_guard guard(folder_lock);
    data_folder = folder;
}

std::string SubscribeAnalytics::installation_id(const std::string& folder) {
    const std::string path = folder + G_DIR_SEPARATOR_S + "installation-id";
    gchar* text = nullptr;
    if (g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) {
        // g_strstrip() trims in place and returns the same buffer, so the text is copied before
        // g_free(). Trimming also removes the newline written below, which would make the UUID
        // check fail.
        std::string id = g_strstrip(text);
        g_free(text);
        if (valid_id(id)) return id;
    }
    // Reached when the file cannot be read or does not hold a valid UUID; an empty or damaged file
    // is thus overwritten with a fresh id.
    gchar* made = g_uuid_string_random();
    std::string id = made;
    g_free(made);
    // Private to the user, as the rest of the data folder.
    const int fd = g_open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const std::string line = id + "\n";
        // A short write counts as a failure just as -1 does.
        const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        close(fd);
        if (!written) LoggingService::warning("", "Failed to keep the installation id in %s", path);
    } else {
        LoggingService::warning("", "Failed to keep the installation id in %s", path);
    }
    // The id is returned even if it could not be stored, so this report can go on; a later call
    // may then make a different one.
    return id;
}

std::string SubscribeAnalytics::platform() {
    gchar* id = g_get_os_info(G_OS_INFO_KEY_ID);
    if (!id) id = g_get_os_info(G_OS_INFO_KEY_NAME);
    std::string out = id ? id : "";
    // g_get_os_info() returns an allocated string or null, and g_free() accepts both.
    g_free(id);
    return out;
}

std::string SubscribeAnalytics::language() {
    // A null locale argument only queries the current setting. "de_DE.UTF-8" gives "de_DE"; a name
    // without a dot is kept whole, since find() then returns npos.
    const char* locale = std::setlocale(LC_MESSAGES, nullptr);
    std::string out = locale ? locale : "C";
    return out.substr(0, out.find('.'));
}

// ordered_json keeps the order of insertion, where plain json would sort the keys. dump() throws
// on text that is not valid UTF-8, so the arguments must be UTF-8.
std::string SubscribeAnalytics::build_and_encode_json(const std::string& client_id, const std::string& event_name,
                                                      const std::string& page_url, const std::string& page_title,
                                                      const std::string& platform, const std::string& language) {
    nlohmann::ordered_json params;
    params["url"] = page_url;
    params["title"] = page_title;
    params["platform"] = platform;
    params["language"] = language;
    nlohmann::ordered_json event;
    event["name"] = event_name;
    event["params"] = std::move(params);
    nlohmann::ordered_json body;
    body["client_id"] = client_id;
    body["events"] = nlohmann::ordered_json::array({std::move(event)});
    return body.dump();
}

void SubscribeAnalytics::report_analytics_data_v4(const std::string& event_name, const std::string& page_url,
                                                  const std::string& page_title, Verdane::AsyncCallback callback) {
    if (event_name.empty() || page_url.empty() || page_title.empty()) {
        g_critical("report_analytics_data_v4: event_name, page_url and page_title are required");
        finish(callback);
        return;
    }
    // Taken by value and captured below, so one report uses the same configuration from the check
    // to the request.
    const OnlineConfig config = OnlineConfig::current();
    std::string folder;
    {
        std::lock_guard guard(folder_lock);
        folder = data_folder;
    }
    // No consent, no endpoint or no keys: nothing leaves the machine, no id is made.
    if (!config.analytics_enabled() || !consented() || folder.empty()) {
        finish(callback);
        return;
    }
    Verdane::Async::run<std::string>(
        nullptr, [folder] { return installation_id(folder); },
        [config, event_name, page_url, page_title, callback](const AsyncResultPtr& r) {
            // Stays empty if the id could not be obtained; the report still goes on.
            std::string client_id;
            try {
                client_id = r->value<std::string>();
            } catch (...) {
            }
            // With trailing slashes removed, a base written with or without them gives exactly one
            // slash before "mp/collect".
            std::string base = config.analytics_base;
            while (!base.empty() && base.back() == '/') base.pop_back();
            const std::string address = base + "/mp/collect";
            // Both keys are escaped so that a character such as "&" in them cannot split the
            // query.
            gchar* id = g_uri_escape_string(config.measurement_id.c_str(), nullptr, FALSE);
            gchar* secret = g_uri_escape_string(config.api_secret.c_str(), nullptr, FALSE);
            const std::string query = std::string("?measurement_id=") + id + "&api_secret=" + secret;
            g_free(id);
            g_free(secret);
            const std::string body =
                build_and_encode_json(client_id, event_name, page_url, page_title, platform(), language());
            // Logs the address without the query, which keeps the api_secret out of the log.
            LoggingService::warning("", "analytics(v4) url: %s => %s", address, body);

            Helpers::HttpRequest request;
            request.method = "POST";
            request.url = address + query;
            request.content_type = "application/json";
            request.body = body;
            request.deadline = std::chrono::seconds(30);
            request.max_size = 64 * 1024;
            Helpers::HttpClient::send_async(request, [page_title, callback](const AsyncResultPtr& sent) {
                try {
                    const auto response = Helpers::HttpClient::send_finish(sent);
                    if (response.ok()) {
                        LoggingService::info("", "report analytics(v4) data: %s.", page_title);
                    } else {
                        LoggingService::error("", "Failed to report analytics(v4) data: %d : %s",
                                              static_cast<int>(response.status),
                                              std::string(_("Failed to send HTTP request.")));
                    }
                } catch (const Error& e) {
                    LoggingService::error("", "Failed to report analytics(v4) data: %d : %s", e.code(), e.message());
                }
                // Reached after a good reply, a refused one and a caught Error alike.
                finish(callback);
            });
        });
}

void SubscribeAnalytics::report_analytics_data_v4_finish(const AsyncResultPtr&) {}

} // namespace Tavrin::Business
