/*
 * Passes each record to a list of shared handlers under one recursive lock, and manages that list.
 * Removing a handler only drops it from the list, whereas closing the logger also closes its
 * handlers. The stored server and name play no part in logging: a record carries the ones its
 * caller passes.
 */
#include "core/Supports/Log/Logger.hpp"

#include "core/Supports/Log/TempFileLogHandler.hpp"

#include <glib.h>

#include <algorithm>

namespace Tavrin::Verdane::Supports::Log {

Logger::Logger(std::string uuid) : uuid_(std::move(uuid)) {}

void Logger::initialize(const std::string& server, const std::string& name) {
    std::lock_guard guard(lock_);
    server_ = server;
    name_ = name;
}

void Logger::close() {
    std::lock_guard guard(lock_);
    // Other owners may still hold a handler, so dropping the pointers alone could leave it open.
    for (const auto& h : handlers_) h->close();
    handlers_.clear();
}

void Logger::append_handler(std::shared_ptr<ILogHandler> handler) {
    g_return_if_fail(handler != nullptr);
    std::lock_guard guard(lock_);
    if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end())
        handlers_.push_back(std::move(handler));
}

void Logger::delete_handler(const std::shared_ptr<ILogHandler>& handler) {
    g_return_if_fail(handler != nullptr);
    std::lock_guard guard(lock_);
    std::erase(handlers_, handler);
}

void Logger::remove_handler_all() {
    std::lock_guard guard(lock_);
    handlers_.clear();
}

std::vector<std::shared_ptr<ILogHandler>> Logger::get_handlers() const {
    std::lock_guard guard(lock_);
    return handlers_;
}

std::string Logger::recent(std::int64_t limit) {
    std::lock_guard guard(lock_);
    for (const auto& h : handlers_) {
        // The first temporary-file handler answers; without one the result is empty, whatever
        // other handlers are attached.
        if (dynamic_cast<TempFileLogHandler*>(h.get())) return h->recent(limit);
    }
    return {};
}

void Logger::log(LogLevel level, std::string_view server, std::string_view name, const LogMessage& message) {
    std::lock_guard guard(lock_);
    // A handler's callback may add or remove handlers on this thread: walk a copy.
    const auto handlers = handlers_;
    // The copied pointers also keep a handler alive if its own callback deletes it from the list.
    for (const auto& h : handlers) h->publish(level, server, name, message);
}

std::string Logger::get_name() const {
    std::lock_guard guard(lock_);
    return name_;
}

std::string Logger::get_server() const {
    std::lock_guard guard(lock_);
    return server_;
}

} // namespace Tavrin::Verdane::Supports::Log
