/*
 * Passes records on to GLib's log by mapping each level to a GLib flag. A per-thread flag marks a
 * forward in progress, so a nested record on that thread ends here while other threads go on
 * forwarding.
 */
#include "core/Supports/Log/GLibLogHandler.hpp"

#include "core/Supports/Log/DefaultFormatter.hpp"

#include <glib.h>

namespace Tavrin::Verdane::Supports::Log {

namespace {
thread_local bool t_forwarding = false;
}

GLibLogHandler::GLibLogHandler() : LogHandlerBase(std::make_shared<DefaultFormatter>()) {}

void GLibLogHandler::publish(LogLevel level, std::string_view, std::string_view, const LogMessage& message) {
    GLogLevelFlags flags;
    switch (level) {
    case LogLevel::RISKY: flags = G_LOG_LEVEL_WARNING; break;
    case LogLevel::PLAIN: flags = G_LOG_LEVEL_MESSAGE; break;
    case LogLevel::DEBUG: flags = G_LOG_LEVEL_DEBUG; break;
    default: return;
    }
    if (t_forwarding) return;
    // The destructor clears the flag on every way out, including an exception while the text is
    // expanded.
    struct Forwarding {
        Forwarding() { t_forwarding = true; }
        ~Forwarding() { t_forwarding = false; }
    } forwarding;
    // The message goes in as an argument, so a "%" in it is not read as a format.
    g_log(nullptr, flags, "%s", message.text().c_str());
}

} // namespace Tavrin::Verdane::Supports::Log
