#pragma once

#include "core/Contracts/Log/ILogManager.hpp"

#include <map>
#include <mutex>
#include <string>

namespace Tavrin::Verdane::Supports::Log {

using Contracts::Log::ILogger;
using Contracts::Log::LogLevel;

// The log-manager service: the main logger, which writes the main log slices, and one logger per
// connection identifier, each writing its own temporary file.
class LogManager : public Contracts::Log::ILogManager {
public:
    LogManager() = default;

    // The main logger (labelled [SYS][SYS]) with a slice handler at `threshold`. `log_file_dir` is
    // made (mode 0700, one level) when missing. Failures are reported as a warning; the main log
    // then writes nothing.
    void initialize(const std::string& uuid_default, LogLevel threshold, const std::string& log_file_dir,
                    std::int64_t size_limit) override;
    // The connection's logger, created with a temporary-file handler (threshold 1) on first use;
    // `uuid_default` yields the main logger.
    std::shared_ptr<ILogger> open(const std::string& uuid) override;
    // Closes the connection's logger (its temporary file goes with it) and forgets it.
    void close(const std::string& uuid) override;
    // Closes every logger, the main one included, and forgets them; the main logger stays the main
    // logger, without handlers.
    void shutdown() override;
    void configure_main(LogLevel threshold, std::int64_t size_limit) override;
    std::shared_ptr<ILogger> get_main() const override;

private:
    std::string uuid_default_;
    std::shared_ptr<ILogger> main_;
    std::map<std::string, std::shared_ptr<ILogger>, std::less<>> loggers_;
    // Guards the map and the main logger; no other lock is taken while it is held.
    mutable std::recursive_mutex lock_;
};

} // namespace Tavrin::Verdane::Supports::Log
