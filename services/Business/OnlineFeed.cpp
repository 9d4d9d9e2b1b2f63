#include "services/Business/OnlineFeed.hpp"

#include "services/Business/OnlineConfig.hpp"
#include "services/Helpers/DataHelper.hpp"
#include "services/Helpers/HttpClient.hpp"
#include "services/Settings/Timeline.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Setting/GeneralSetting.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"

#include <gio/gio.h>
#include <nlohmann/json.hpp>

namespace Tavrin::Business {

using Verdane::AsyncResultPtr;
using Verdane::Contracts::Setting::GeneralSetting;
using Verdane::Foundation::LoggingService;

namespace {

constexpr GTimeSpan week = 7 * G_TIME_SPAN_DAY;

using CacheState = Helpers::DataHelper::FileTime;

// Writes the feed only when it is a JSON object; the cached copy is replaced whole or not at all.
bool keep_if_object(const std::string& text, const std::string& path) {
    nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        LoggingService::error("", "failed to download file: %s is not a JSON object", path);
        return false;
    }
    GError* error = nullptr;
    const bool ok = g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()),
                                             G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error);
    if (!ok) {
        LoggingService::error("", "failed to download file: %s", std::string(error->message));
        g_clear_error(&error);
    }
    return ok;
}

std::string read_cache(const std::string& path) {
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return {};
    std::string out(text, length);
    g_free(text);
    return out;
}

struct Run {
    std::string path;
    std::shared_ptr<GeneralSetting> general;
    std::shared_ptr<Settings::Timeline> timeline;
    std::function<void()> done;
    std::chrono::milliseconds deadline;
};

void load_cached(const std::shared_ptr<Run>& run) {
    Verdane::Async::run<std::optional<std::string>>(
        nullptr,
        [path = run->path]() -> std::optional<std::string> {
            if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return std::nullopt;
            return read_cache(path);
        },
        [run](const AsyncResultPtr& r) {
            std::optional<std::string> text;
            try {
                text = r->value<std::optional<std::string>>();
            } catch (...) {
            }
            if (text && run->timeline) run->timeline->load_text(*text);
            if (run->done) run->done();
        });
}

void download(const std::shared_ptr<Run>& run, const std::string& address) {
    LoggingService::info("", "Download file: %s => %s", address, run->path);
    const Glib::DateTime now = Glib::DateTime::create_now_local();
    Helpers::HttpRequest request;
    request.url = address;
    request.max_size = OnlineFeed::max_size;
    request.deadline = run->deadline;
    Helpers::HttpClient::send_async(request, [run, now](const AsyncResultPtr& r) {
        std::shared_ptr<std::string> body;
        try {
            auto response = Helpers::HttpClient::send_finish(r);
            if (response.ok()) body = std::make_shared<std::string>(std::move(response.body));
            else LoggingService::error("", "failed to download file: HTTP %d %s", static_cast<int>(response.status), response.reason);
        } catch (const Error& e) {
            LoggingService::error("", "failed to download file: %s", e.message());
        }
        if (!body) return load_cached(run);
        Verdane::Async::run<bool>(
            nullptr, [body, path = run->path] { return keep_if_object(*body, path); },
            [run, now](const AsyncResultPtr& kept) {
                bool ok = false;
                try {
                    ok = kept->value<bool>();
                } catch (...) {
                }
                if (ok && run->general) run->general->set_broadcasting(now);
                load_cached(run);
            });
    });
}

} // namespace

bool OnlineFeed::due(bool cached, const Glib::DateTime& broadcasting, std::optional<gint64> modified,
                     const Glib::DateTime& now) {
    if (!cached) return true;
    if (!broadcasting || broadcasting.add(week).compare(now) <= 0) return true;
    const gint64 when = modified.value_or(now.to_unix());
    return when + week / G_TIME_SPAN_SECOND <= now.to_unix();
}

void OnlineFeed::refresh(const std::string& cache_folder, std::shared_ptr<GeneralSetting> general,
                         std::shared_ptr<Settings::Timeline> timeline, std::function<void()> done,
                         std::chrono::milliseconds deadline) {
    const OnlineConfig config = OnlineConfig::current();
    if (!config.feed_enabled()) {
        if (done) done();
        return;
    }
    std::string base = config.feed_base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    const std::string address = base + "/" + file_name;
    auto run = std::make_shared<Run>(Run{cache_folder + G_DIR_SEPARATOR_S + file_name, std::move(general),
                                         std::move(timeline), std::move(done), deadline});
    Verdane::Async::run<CacheState>(
        nullptr, [path = run->path] { return Helpers::DataHelper::cache_file_time(path); },
        [run, address](const AsyncResultPtr& r) {
            CacheState state;
            try {
                state = r->value<CacheState>();
            } catch (...) {
            }
            const Glib::DateTime now = Glib::DateTime::create_now_local();
            const Glib::DateTime last = run->general ? run->general->get_broadcasting() : Glib::DateTime();
            if (due(state.exists, last, state.modified, now)) download(run, address);
            else load_cached(run);
        });
}

} // namespace Tavrin::Business
