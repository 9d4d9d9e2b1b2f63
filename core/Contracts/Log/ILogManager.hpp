#pragma once

#include "core/Contracts/Log/ILogger.hpp"
#include "core/Contracts/Log/LogLevel.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavrin::Verdane::Contracts::Log {

// The log-manager service: the main logger and one logger per connection identifier. Read-only
// property "main".
class ILogManager {
public:
    virtual ~ILogManager() = default;

    // Creates the main logger and its log files: slices named after `uuid_default` in
    // `log_file_dir`, rotated past `size_limit` bytes.
    virtual void initialize(const std::string& uuid_default, LogLevel threshold, const std::string& log_file_dir,
                            std::int64_t size_limit) = 0;
    // The logger kept under `uuid`, created on first use.
    virtual std::shared_ptr<ILogger> open(const std::string& uuid) = 0;
    // Closes and forgets the logger kept under `uuid`.
    virtual void close(const std::string& uuid) = 0;
    // Closes and forgets every logger.
    virtual void shutdown() = 0;
    // Gives the main logger's handlers a new threshold and its slices a new size limit (taken from
    // the next record on); nothing before `initialize`.
    virtual void configure_main(LogLevel threshold, std::int64_t size_limit) = 0;
    // The main logger; none before `initialize`.
    virtual std::shared_ptr<ILogger> get_main() const = 0;
};

} // namespace Tavrin::Verdane::Contracts::Log
