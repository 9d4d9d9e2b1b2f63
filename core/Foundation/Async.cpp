#include "core/Foundation/Async.hpp"

#include <glib.h>

#include <thread>

namespace Tavrin::Verdane::Async {

namespace {

gboolean run_posted(gpointer data) {
    auto* fn = static_cast<std::function<void()>*>(data);
    try {
        (*fn)();
    } catch (const std::exception& e) {
        g_critical("Async: completion raised: %s", e.what());
    } catch (...) {
        g_critical("Async: completion raised an unknown error");
    }
    return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

} // namespace

void post_to_main(std::function<void()> fn) {
    // Idle sources of one priority run in the order they were added, so completions posted by one
    // thread arrive in order.
    auto* boxed = new std::function<void()>(std::move(fn));
    GSource* src = g_idle_source_new();
    g_source_set_priority(src, G_PRIORITY_DEFAULT);
    g_source_set_callback(src, run_posted, boxed, free_posted);
    g_source_attach(src, g_main_context_default());
    g_source_unref(src);
}

void start(std::shared_ptr<void> source, std::function<void(AsyncResult&)> work, AsyncCallback callback) {
    auto result = std::make_shared<AsyncResult>(std::move(source));
    std::thread([result, work = std::move(work), callback = std::move(callback)]() mutable {
        try {
            work(*result);
        } catch (...) {
            result->set_error(std::current_exception());
        }
        // The work is done with; drop what it captured here, on the worker.
        work = nullptr;
        post_to_main([result, callback = std::move(callback)] {
            if (callback) callback(result);
        });
    }).detach();
}

} // namespace Tavrin::Verdane::Async
