/*
 * Copies a bundled resource into a file on first use and leaves an existing file as it is. Each
 * failing step fills one string, and that string alone decides between true and a log entry with
 * false.
 */
#include "services/IntelliSense/Seed.hpp"

#include "core/Foundation/LoggingService.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <filesystem>

namespace Tavrin::IntelliSense {

using Verdane::Foundation::LoggingService;

bool seed_file(const std::string& path, const char* resource, const char* what) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return true;
    GError* error = nullptr;
    GBytes* bytes = g_resources_lookup_data(resource, G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
    std::string failure;
    if (!bytes) {
        failure = error->message;
        g_error_free(error);
    } else {
        const std::string parent = std::filesystem::path(path).parent_path().string();
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        // A bare file name such as "a.json" has an empty parent, so there is no folder to make.
        if (!parent.empty() && g_mkdir_with_parents(parent.c_str(), 0700) != 0) {
            failure = g_strerror(errno);
        } else if (!g_file_set_contents_full(path.c_str(), data, static_cast<gssize>(size),
                                             G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
            failure = error->message;
            g_error_free(error);
        }
        // data points into bytes, so the reference is dropped only after the write.
        g_bytes_unref(bytes);
    }
    if (failure.empty()) return true;
    LoggingService::error("", "failed to handle %s data: %s", what, failure);
    return false;
}

} // namespace Tavrin::IntelliSense
