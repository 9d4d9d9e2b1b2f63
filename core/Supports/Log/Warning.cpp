/*
 * Formats the message first and hands the result to g_warning as an argument, so percent signs in
 * the finished text are not interpreted again.
 */
#include "core/Supports/Log/Warning.hpp"

#include <cstdarg>
#include <cstring>

namespace Tavrin::Verdane::Supports::Log::detail {

void warn(const char* file, int line, const char* format, ...) {
    const char* slash = std::strrchr(file, '/');
    va_list ap;
    va_start(ap, format);
    gchar* text = g_strdup_vprintf(format, ap);
    va_end(ap);
    g_warning("%s:%d: %s", slash ? slash + 1 : file, line, text);
    g_free(text);
}

} // namespace Tavrin::Verdane::Supports::Log::detail
