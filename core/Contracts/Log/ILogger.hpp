#pragma once

#include "core/Contracts/Log/ILogHandler.hpp"
#include "core/Contracts/Log/LogLevel.hpp"
#include "core/Contracts/Log/LogMessage.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Verdane::Contracts::Log {

// A named logger that hands each record to its handlers. Read-only properties: "uuid" (the key the
// log manager keeps it under), "name" and "server" (the labels set by `initialize`).
//
// The level operations take a printf-style format and its arguments; without arguments the text is
// logged verbatim. The labels are those passed in, not the logger's own.
class ILogger {
public:
    virtual ~ILogger() = default;

    virtual void initialize(const std::string& server, const std::string& name) = 0;
    // Closes every handler and removes them all.
    virtual void close() = 0;
    virtual void append_handler(std::shared_ptr<ILogHandler> handler) = 0;
    // Removes the handler without closing it.
    virtual void delete_handler(const std::shared_ptr<ILogHandler>& handler) = 0;
    // Removes all handlers without closing them.
    virtual void remove_handler_all() = 0;
    // A copy of the handler set, taken under the logger's lock.
    virtual std::vector<std::shared_ptr<ILogHandler>> get_handlers() const = 0;
    // The text of the logger's temporary-file handler, or "" when it has none.
    virtual std::string recent(std::int64_t limit) = 0;

    // Publishes one record to every handler.
    virtual void log(LogLevel level, std::string_view server, std::string_view name, const LogMessage& message) = 0;

    template <class... Args>
    void error(std::string_view server, std::string_view name, std::string_view format, const Args&... args) {
        log_args(LogLevel::RISKY, server, name, format, args...);
    }
    template <class... Args>
    void critical(std::string_view server, std::string_view name, std::string_view format, const Args&... args) {
        log_args(LogLevel::RISKY, server, name, format, args...);
    }
    template <class... Args>
    void warning(std::string_view server, std::string_view name, std::string_view format, const Args&... args) {
        log_args(LogLevel::RISKY, server, name, format, args...);
    }
    template <class... Args>
    void message(std::string_view server, std::string_view name, std::string_view format, const Args&... args) {
        log_args(LogLevel::PLAIN, server, name, format, args...);
    }
    template <class... Args>
    void info(std::string_view server, std::string_view name, std::string_view format, const Args&... args) {
        log_args(LogLevel::PLAIN, server, name, format, args...);
    }
    template <class... Args>
    void debug(std::string_view server, std::string_view name, std::string_view format, const Args&... args) {
        log_args(LogLevel::DEBUG, server, name, format, args...);
    }

    // Copies, taken under the logger's lock: the labels may change while other threads log.
    virtual std::string get_uuid() const = 0;
    virtual std::string get_name() const = 0;
    virtual std::string get_server() const = 0;

private:
    template <class... Args>
    void log_args(LogLevel level, std::string_view server, std::string_view name, std::string_view format,
                  const Args&... args) {
        const std::array<LogArg, sizeof...(Args)> packed{LogArg(args)...};
        log(level, server, name, LogMessage(format, packed));
    }
};

} // namespace Tavrin::Verdane::Contracts::Log
