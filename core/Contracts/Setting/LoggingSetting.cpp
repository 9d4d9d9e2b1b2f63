/*
 * Publishes the log's size limit and threshold level as named, settable properties, through one
 * table built on first use and shared by all instances.
 */
#include "core/Contracts/Setting/LoggingSetting.hpp"

namespace Tavrin::Verdane::Contracts::Setting {

LoggingSetting::LoggingSetting() = default;

const PropertyTable& LoggingSetting::property_table() const {
    static const PropertyTable table{
        property("file-size-max", &LoggingSetting::get_file_size_max, &LoggingSetting::set_file_size_max),
        property("logger-level", &LoggingSetting::get_logger_level, &LoggingSetting::set_logger_level),
    };
    return table;
}

} // namespace Tavrin::Verdane::Contracts::Setting
