#pragma once

#include <glib.h>

namespace Tavrin::Verdane::Supports::Log::detail {

// A warning through GLib's log, prefixed with the source unit's file name and line.
void warn(const char* file, int line, const char* format, ...) G_GNUC_PRINTF(3, 4);

} // namespace Tavrin::Verdane::Supports::Log::detail

#define TAVRIN_LOG_WARNING(...) ::Tavrin::Verdane::Supports::Log::detail::warn(__FILE__, __LINE__, __VA_ARGS__)
