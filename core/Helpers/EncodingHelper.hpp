#pragma once

// Guesses the character encoding of a byte buffer with uchardet.

#include <giomm/inputstream.h>

#include <cstddef>
#include <mutex>
#include <string>

struct uchardet;

namespace Tavrin::Verdane::Helpers {

class EncodingHelper {
public:
    // The shared helper with its detector, made on the first call.
    static EncodingHelper& get_singleton();

    ~EncodingHelper();
    EncodingHelper(const EncodingHelper&) = delete;
    EncodingHelper& operator=(const EncodingHelper&) = delete;

    // The charset uchardet reports ("UTF-8", "WINDOWS-1252", ...), or "" when it finds none.
    std::string detect_buffer(const void* data, std::size_t length);

    // Placeholders kept for the interface: they read nothing and give "".
    std::string detect_file(const std::string& filename);
    std::string detect_stream(const Glib::RefPtr<Gio::InputStream>& stream);

private:
    EncodingHelper();
    struct uchardet* detector_;
    std::mutex mutex_;  // the detector is stateful
};

} // namespace Tavrin::Verdane::Helpers
