#pragma once

// Background work with completion on the GLib main loop: the C++ form of an `_async`/`_finish` pair.
//
//   void Conn::open_async(AsyncCallback cb) {
//       Async::run<bool>(shared_from_this(), [self = shared_from_this()] { return self->open(); }, cb);
//   }
//   bool Conn::open_finish(const AsyncResultPtr& r) { return r->value<bool>(); }
//
// The work runs on a thread of its own (`Threads::spawn`, so shut-down cancels and joins it; the work
// reads its token with `Threads::current()`). Whatever it throws is kept and rethrown by `value()` in
// the completion, never lost on the worker. The result holds the source object, so the completion
// still runs when the caller has dropped its own references.

#include "Providers/Contract/Threads.hpp"
#include "core/Foundation/AsyncFwd.hpp"

#include <any>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace Tavrin::Verdane {

class AsyncResult {
public:
    explicit AsyncResult(std::shared_ptr<void> source) : source_(std::move(source)) {}

    // The object the operation was started on (kept alive until the completion has run).
    const std::shared_ptr<void>& source() const noexcept { return source_; }

    bool failed() const noexcept { return static_cast<bool>(error_); }
    std::exception_ptr error() const noexcept { return error_; }

    // The worker's value, or the worker's exception rethrown.
    template <class T>
    T value() const {
        if (error_) std::rethrow_exception(error_);
        if constexpr (std::is_void_v<T>) return;
        else return std::any_cast<T>(value_);
    }

    void set_value(std::any v) { value_ = std::move(v); }
    void set_error(std::exception_ptr e) { error_ = std::move(e); }

private:
    std::shared_ptr<void> source_;
    std::any value_;
    std::exception_ptr error_;
};

namespace Async {

// Runs `fn` on the default main context (an idle source), from any thread.
void post_to_main(std::function<void()> fn);

// Receives what a completion or a posted function throws (on the main loop). Without one, it is
// logged as a critical message.
void set_completion_error_handler(std::function<void(std::exception_ptr)> handler);

// Starts `work` on a thread named "Async" and calls `callback` on the main loop with its result.
// `token` is the work's cancellation token (a new one by default).
void start(std::shared_ptr<void> source, std::function<void(AsyncResult&)> work, AsyncCallback callback,
           Threads::Cancellable token = Threads::Cancellable());

template <class T, class Work>
void run(std::shared_ptr<void> source, Work work, AsyncCallback callback,
         Threads::Cancellable token = Threads::Cancellable()) {
    start(std::move(source),
          [work = std::move(work)](AsyncResult& r) mutable {
              if constexpr (std::is_void_v<T>) work();
              else r.set_value(std::any(T(work())));
          },
          std::move(callback), std::move(token));
}

// Calls that must complete in the order they were started (for example all calls on one database
// connection): one worker at a time runs them one after the other, and its completions reach the
// main loop in that order. The worker (a thread named after the queue) exists only while calls are
// waiting; every call keeps its source object alive as start() does.
class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
public:
    explicit SerialQueue(std::string name = "Serial") : name_(std::move(name)) {}
    static std::shared_ptr<SerialQueue> create(std::string name = "Serial") {
        return std::make_shared<SerialQueue>(std::move(name));
    }

    void start(std::shared_ptr<void> source, std::function<void(AsyncResult&)> work, AsyncCallback callback);

    // The calls still waiting do not run: each completes, in its turn, with `error`. The call that
    // is running goes on.
    void cancel_pending(std::exception_ptr error);

    template <class T, class Work>
    void run(std::shared_ptr<void> source, Work work, AsyncCallback callback) {
        start(std::move(source),
              [work = std::move(work)](AsyncResult& r) mutable {
                  if constexpr (std::is_void_v<T>) work();
                  else r.set_value(std::any(T(work())));
              },
              std::move(callback));
    }

private:
    struct Call {
        std::shared_ptr<AsyncResult> result;
        std::function<void(AsyncResult&)> work;
        AsyncCallback callback;
    };
    void drain();

    const std::string name_;
    std::mutex lock_;
    std::deque<Call> calls_;
    bool running_ = false;
};

} // namespace Async
} // namespace Tavrin::Verdane
