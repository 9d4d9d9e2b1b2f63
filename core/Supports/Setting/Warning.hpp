#pragma once

#include <glib.h>

namespace Tavrin::Verdane::Supports::Setting {

constexpr const char* unit_name(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/') name = p + 1;
    return name;
}

} // namespace Tavrin::Verdane::Supports::Setting

// A warning through GLib's log, prefixed with the source unit and line.
#define TAVRIN_SETTING_WARNING(format, ...)                                                                \
    g_warning("%s:%d: " format, ::Tavrin::Verdane::Supports::Setting::unit_name(__FILE__),                 \
              __LINE__ __VA_OPT__(, ) __VA_ARGS__)
