#pragma once

#include "core/Contracts/Log/ILogManager.hpp"
#include "core/Contracts/Log/LogMessage.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Tavrin::Verdane::Foundation {

using Contracts::Log::LogLevel;

// The process-wide logging facade, callable from any thread.
//
//   LoggingService::info(conn_id, "SQL: %s", masked_sql);   // the connection's log and the main log
//   LoggingService::error({}, "cannot read %s", path);      // the main log only
//
// The format is printf-style, but every conversion is filled from its argument's own type; a call
// without arguments logs its text verbatim, so outside text is safe as the only argument. Messages
// are written as given: a caller whose text may hold a secret masks it before logging.
//
// Locks, always in this order: the facade's (held for a whole record, so each record reaches the
// connection's log and the main log with nothing in between), the log manager's, a logger's.
class LoggingService {
public:
    LoggingService() = delete;

    // Resolves the log manager from the process-wide container (first call) and initializes it.
    static void initialize(const std::string& uuid_default, LogLevel threshold, const std::string& log_file_dir,
                           std::int64_t size_limit);
    static void shutdown();
    // A new threshold and slice size limit for the main log, applied at once; nothing before
    // `initialize`.
    static void configure(LogLevel threshold, std::int64_t size_limit);
    // None before `initialize` and after `shutdown`.
    static std::shared_ptr<Contracts::Log::ILogManager> get_manager();

    // `uuid` is the saved connection's identifier, or empty for none.
    template <class... Args>
    static void error(std::string_view uuid, std::string_view format, const Args&... args) {
        log_args(LogLevel::RISKY, uuid, format, args...);
    }
    template <class... Args>
    static void critical(std::string_view uuid, std::string_view format, const Args&... args) {
        log_args(LogLevel::RISKY, uuid, format, args...);
    }
    template <class... Args>
    static void warning(std::string_view uuid, std::string_view format, const Args&... args) {
        log_args(LogLevel::RISKY, uuid, format, args...);
    }
    template <class... Args>
    static void message(std::string_view uuid, std::string_view format, const Args&... args) {
        log_args(LogLevel::PLAIN, uuid, format, args...);
    }
    template <class... Args>
    static void info(std::string_view uuid, std::string_view format, const Args&... args) {
        log_args(LogLevel::PLAIN, uuid, format, args...);
    }
    template <class... Args>
    static void debug(std::string_view uuid, std::string_view format, const Args&... args) {
        log_args(LogLevel::DEBUG, uuid, format, args...);
    }

    // One record to the connection's log (when `uuid` names one) and to the main log.
    static void log(LogLevel level, std::string_view uuid, const Contracts::Log::LogMessage& message);
    // Whether a record of the level would be written anywhere (a handler of the connection's log
    // or of the main log takes it), so a caller can skip the cost of making a line no one keeps.
    // False before the service is initialised and after it is shut down.
    static bool wants(LogLevel level, std::string_view uuid);

private:
    template <class... Args>
    static void log_args(LogLevel level, std::string_view uuid, std::string_view format, const Args&... args) {
        const std::array<Contracts::Log::LogArg, sizeof...(Args)> packed{Contracts::Log::LogArg(args)...};
        log(level, uuid, Contracts::Log::LogMessage(format, packed));
    }
};

} // namespace Tavrin::Verdane::Foundation
