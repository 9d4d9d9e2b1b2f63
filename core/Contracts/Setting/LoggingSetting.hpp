#pragma once

#include "Providers/Contract/PropertyObject.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavrin::Verdane::Contracts::Setting {

// The main log: largest file size in MiB and threshold level.
// Stored under "logging" in the preferences file; setters notify only on a change.
class LoggingSetting : public PropertyObject {
public:
    static constexpr const char* section_name = "logging";

    LoggingSetting();
    static std::shared_ptr<LoggingSetting> create() { return std::make_shared<LoggingSetting>(); }

    const PropertyTable& property_table() const override;

    unsigned get_file_size_max() const { return file_size_max_; }
    void set_file_size_max(unsigned value) { update(file_size_max_, value, "file-size-max"); }
    unsigned get_logger_level() const { return logger_level_; }
    void set_logger_level(unsigned value) { update(logger_level_, value, "logger-level"); }

private:
    unsigned file_size_max_ = 0;
    unsigned logger_level_ = 0;
};

} // namespace Tavrin::Verdane::Contracts::Setting
