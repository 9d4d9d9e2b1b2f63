/*
 * Carries work from worker threads back to the GLib main loop. Both start() and a SerialQueue's
 * drain() go through run_and_post(), which runs the work, stores its value or exception in the
 * shared AsyncResult and hands the callback to post_to_main(). complete() takes the same last step
 * without a worker. The result is filled before it is posted, so the callback finds it finished.
 */
#include "core/Foundation/Async.hpp"
#include "core/Foundation/AsyncComplete.hpp"

#include <glib.h>


namespace Tavrin::Verdane::Async {

namespace {

std::function<void(std::exception_ptr)>& error_handler() {
    static std::function<void(std::exception_ptr)> handler;
    return handler;
}

// GLib calls this from C code, so no exception from the function may leave it. The source is
// removed after one run, whether the function threw or not.
gboolean run_posted(gpointer data) {
    auto* fn = static_cast<std::function<void()>*>(data);
    try {
        (*fn)();
    } catch (...) {
        if (error_handler()) {
            error_handler()(std::current_exception());
            return G_SOURCE_REMOVE;
        }
        try {
            // Rethrows the exception being handled, only to sort it by type for the log text.
            throw;
        } catch (const std::exception& e) {
            g_critical("Async: completion raised: %s", e.what());
        } catch (...) {
            g_critical("Async: completion raised an unknown error");
        }
    }
    return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

} // namespace

void set_completion_error_handler(std::function<void(std::exception_ptr)> handler) {
    error_handler() = std::move(handler);
}

void complete(AsyncCallback callback, std::any value, std::exception_ptr error) {
    if (!callback) return;
    auto result = std::make_shared<AsyncResult>(nullptr);
    if (error) result->set_error(error);
    else result->set_value(std::move(value));
    post_to_main([callback = std::move(callback), result] { callback(result); });
}

void post_to_main(std::function<void()> fn) {
    // Idle sources of one priority run in the order they were added, so completions posted by one
    // thread arrive in order.
    auto* boxed = new std::function<void()>(std::move(fn));
    GSource* src = g_idle_source_new();
    // A new idle source has a lower priority by default; raising it keeps completions from waiting
    // behind redraws and other pending events.
    g_source_set_priority(src, G_PRIORITY_DEFAULT);
    g_source_set_callback(src, run_posted, boxed, free_posted);
    g_source_attach(src, g_main_context_default());
    g_source_unref(src);
}

namespace {

// Runs the work, keeps what it threw, and posts the completion to the main loop.
void run_and_post(const std::shared_ptr<AsyncResult>& result, std::function<void(AsyncResult&)>& work,
                  AsyncCallback& callback) {
    try {
        work(*result);
    } catch (...) {
        // value() checks the error first, so this wins even if the work had already set a value.
        result->set_error(std::current_exception());
    }
    // The work is done with; drop what it captured here, on the worker.
    work = nullptr;
    post_to_main([result, callback = std::move(callback)] {
        if (callback) callback(result);
    });
}

} // namespace

void start(std::shared_ptr<void> source, std::function<void(AsyncResult&)> work, AsyncCallback callback,
           Threads::Cancellable token) {
    auto result = std::make_shared<AsyncResult>(std::move(source));
    Threads::spawn(
        "Async",
        [result, work = std::move(work), callback = std::move(callback)]() mutable {
            run_and_post(result, work, callback);
        },
        std::move(token));
}

void SerialQueue::start(std::shared_ptr<void> source, std::function<void(AsyncResult&)> work,
                        AsyncCallback callback) {
    std::lock_guard guard(lock_);
    calls_.push_back({std::make_shared<AsyncResult>(std::move(source)), std::move(work), std::move(callback)});
    // A running worker will reach the new call itself. Of three quick starts, the first spawns the
    // thread and the other two only append.
    if (running_) return;
    running_ = true;
    Threads::spawn(name_.c_str(), [self = shared_from_this()] { self->drain(); });
}

void SerialQueue::cancel_pending(std::exception_ptr error) {
    std::lock_guard guard(lock_);
    // Replaces the work but leaves the entry queued, so its callback still runs, in order, and
    // receives the error.
    for (auto& call : calls_) call.work = [error](AsyncResult&) { std::rethrow_exception(error); };
}

void SerialQueue::drain() {
    for (;;) {
        Call call;
        {
            std::lock_guard guard(lock_);
            if (calls_.empty()) {
                // Cleared under the same lock that found the queue empty. Otherwise a start() in
                // between would see a running worker, spawn none, and leave its call stranded.
                running_ = false;
                return;
            }
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        // Runs with the lock released, so start() and cancel_pending() do not block on a long
        // call.
        run_and_post(call.result, call.work, call.callback);
    }
}

} // namespace Tavrin::Verdane::Async
