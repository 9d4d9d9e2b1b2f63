#include "Providers/Contract/Threads.hpp"
#include "Providers/Contract/ThreadsLimit.hpp"

#include <glib.h>
#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Tavrin::Threads {

// --- cancellation token ----------------------------------------------------------------------

struct Cancellable::State {
    std::mutex lock;
    std::condition_variable changed;
    bool cancelled = false;
    // Handlers run outside the lock; disconnect waits while they do.
    bool firing = false;
    std::thread::id firing_thread;
    std::uint64_t next_id = 1;
    std::map<std::uint64_t, std::function<void()>> handlers;
};

Cancellable::Cancellable() : state_(std::make_shared<State>()) {}

void Cancellable::cancel() const {
    std::map<std::uint64_t, std::function<void()>> handlers;
    {
        std::lock_guard guard(state_->lock);
        if (state_->cancelled) return;
        state_->cancelled = true;
        state_->firing = true;
        state_->firing_thread = std::this_thread::get_id();
        handlers.swap(state_->handlers);
    }
    state_->changed.notify_all();
    for (auto& [id, handler] : handlers) {
        try {
            handler();
        } catch (const std::exception& e) {
            g_critical("cancellation handler raised: %s", e.what());
        } catch (...) {
            g_critical("cancellation handler raised an unknown error");
        }
    }
    {
        std::lock_guard guard(state_->lock);
        state_->firing = false;
    }
    state_->changed.notify_all();
}

bool Cancellable::is_cancelled() const {
    std::lock_guard guard(state_->lock);
    return state_->cancelled;
}

std::uint64_t Cancellable::connect(std::function<void()> handler) const {
    if (!handler) return 0;
    {
        std::lock_guard guard(state_->lock);
        if (!state_->cancelled) {
            const std::uint64_t id = state_->next_id++;
            state_->handlers.emplace(id, std::move(handler));
            return id;
        }
    }
    handler();
    return 0;
}

void Cancellable::disconnect(std::uint64_t id) const {
    if (id == 0) return;
    std::unique_lock guard(state_->lock);
    if (state_->handlers.erase(id) > 0) return;
    // Already taken by cancel(): wait until it ran, unless this is the handler's own thread.
    if (state_->firing_thread == std::this_thread::get_id()) return;
    state_->changed.wait(guard, [this] { return !state_->firing; });
}

bool Cancellable::wait_for(std::chrono::milliseconds timeout) const {
    std::unique_lock guard(state_->lock);
    return state_->changed.wait_for(guard, timeout, [this] { return state_->cancelled; });
}

// --- registry --------------------------------------------------------------------------------

namespace {

struct Worker {
    std::thread thread;
    Cancellable token;
    std::string name;
};

struct Registry {
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::uint64_t, Worker> running;
    // Threads whose work has ended, some perhaps still on their way out; joined by the next thread
    // started or by shut-down.
    std::vector<std::thread> ended;
    std::uint64_t next_id = 1;
    bool shutting_down = false;
};

Registry& registry() {
    // Never destroyed: a thread still ending at exit must find it.
    static auto* r = new Registry();
    return *r;
}

thread_local Cancellable current_token;
thread_local bool is_worker = false;

void join_all(std::vector<std::thread>& threads) {
    for (auto& t : threads)
        if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
    threads.clear();
}

void run_worker(std::uint64_t id, const std::string& name, std::function<void()>& work, const Cancellable& token) {
    is_worker = true;
    current_token = token;
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    try {
        work();
    } catch (const std::exception& e) {
        g_critical("thread \"%s\" ended with an error: %s", name.c_str(), e.what());
    } catch (...) {
        g_critical("thread \"%s\" ended with an unknown error", name.c_str());
    }
    // What the work holds goes here, before the thread counts as ended.
    work = nullptr;
    auto& r = registry();
    {
        std::lock_guard guard(r.lock);
        auto it = r.running.find(id);
        if (it != r.running.end()) {
            r.ended.push_back(std::move(it->second.thread));
            r.running.erase(it);
        }
    }
    r.changed.notify_all();
}

} // namespace

void spawn(const char* name, std::function<void()> work, Cancellable token) {
    auto& r = registry();
    bool cancel_now = false;
    {
        std::lock_guard guard(r.lock);
        cancel_now = r.shutting_down;
        const std::uint64_t id = r.next_id++;
        Worker& worker = r.running[id];
        worker.token = token;
        worker.name = name ? name : "worker";
        // The thread registers its end under the same lock, so it cannot end before it is listed.
        // It joins the threads that ended before it, not the caller (the main loop, mostly): one
        // whose work has ended may still be on its way out, and on a busy machine it waits for a
        // processor meanwhile, for tens of milliseconds. Shut-down waits for the new thread, so
        // for those too.
        worker.thread = std::thread(
            [id, name = worker.name, work = std::move(work), token, ended = std::exchange(r.ended, {})]() mutable {
                join_all(ended);
                run_worker(id, name, work, token);
            });
    }
    if (cancel_now) token.cancel();
}

Cancellable current() { return current_token; }

bool on_worker() { return is_worker; }

std::size_t count() {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    return r.running.size();
}

std::vector<std::string> shutdown_within(std::chrono::milliseconds limit) {
    auto& r = registry();
    std::vector<Cancellable> tokens;
    {
        std::lock_guard guard(r.lock);
        r.shutting_down = true;
        for (auto& [id, worker] : r.running) tokens.push_back(worker.token);
    }
    for (const auto& token : tokens) token.cancel();

    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<std::string> left;
    std::unique_lock guard(r.lock);
    for (;;) {
        std::vector<std::thread> ended;
        ended.swap(r.ended);
        if (!ended.empty()) {
            guard.unlock();
            join_all(ended);
            guard.lock();
            continue;
        }
        if (r.running.empty()) break;
        if (r.changed.wait_until(guard, deadline) == std::cv_status::timeout && r.ended.empty()) {
            for (const auto& [id, worker] : r.running) {
                g_warning("shut-down left the thread \"%s\", which did not end in time", worker.name.c_str());
                left.push_back(worker.name);
            }
            break;
        }
    }
    r.shutting_down = false;
    return left;
}

void shutdown() { shutdown_within(shutdown_limit); }

void leave_process(int code) {
    if (count() == 0) std::exit(code);
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace Tavrin::Threads
