/*
 * Guesses a buffer's charset with one uchardet detector that lives as long as its helper, each
 * detection running under the mutex.
 */
#include "core/Helpers/EncodingHelper.hpp"

#include <glib.h>
#include <uchardet.h>

namespace Tavrin::Verdane::Helpers {

EncodingHelper::EncodingHelper() : detector_(uchardet_new()) {}

EncodingHelper::~EncodingHelper() { uchardet_delete(detector_); }

EncodingHelper& EncodingHelper::get_singleton() {
    static EncodingHelper helper;
    return helper;
}

std::string EncodingHelper::detect_buffer(const void* data, std::size_t length) {
    std::lock_guard lock(mutex_);
    // The detector still holds what the previous buffer taught it, so it is reset first.
    uchardet_reset(detector_);
    if (data && length > 0) uchardet_handle_data(detector_, static_cast<const char*>(data), length);
    uchardet_data_end(detector_);
    // The charset is read only after the data has been ended, and copied into the result while the
    // lock is still held.
    const char* charset = uchardet_get_charset(detector_);
    return charset ? charset : "";
}

std::string EncodingHelper::detect_file(const std::string& filename) {
    (void)filename;
    return {};
}

std::string EncodingHelper::detect_stream(const Glib::RefPtr<Gio::InputStream>& stream) {
    if (!stream) g_critical("EncodingHelper::detect_stream: called on nothing");
    return {};
}

} // namespace Tavrin::Verdane::Helpers
