#include "application/Editor/FileWriting.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/Threads.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <memory>

namespace Tavrin::Editor {

namespace {

template <class T>
struct Unref {
    void operator()(T* p) const { g_object_unref(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref<T>>;

[[noreturn]] void raise(GError* error) {
    Error e(g_quark_to_string(error->domain), error->code, error->message);
    g_error_free(error);
    throw e;
}

// Appends `in` to `out` with its line ends made `line_end`; a CR that ends `in` is held in `cr` so
// that an LF starting the next piece makes one line end with it.
void put_line_ends(const char* in, std::size_t size, const std::string& line_end, bool& cr, std::string& out) {
    const char* end = in + size;
    while (in < end) {
        const char* stop = in;
        while (stop < end && *stop != '\r' && *stop != '\n' && *stop != '\xe2') ++stop;
        if (cr) {
            cr = false;
            out += line_end;
            if (stop == in && *in == '\n') {
                ++in;
                continue;
            }
        }
        out.append(in, stop);
        if (stop == end) break;
        if (*stop == '\r') {
            cr = true;
            in = stop + 1;
        } else if (*stop == '\n') {
            out += line_end;
            in = stop + 1;
        } else if (end - stop >= 3 && stop[1] == '\x80' && stop[2] == '\xa9') { // U+2029
            out += line_end;
            in = stop + 3;
        } else {
            out += *stop;
            in = stop + 1;
        }
    }
}

} // namespace

void write_text_file(const std::string& path, std::string_view text, const std::string& line_end,
                     const std::string& charset) {
    Owned<GCancellable> cancellable(g_cancellable_new());
    const Threads::Cancellable token = Threads::current();
    const auto handler = token.connect([c = cancellable.get()] { g_cancellable_cancel(c); });
    struct Disconnect {
        const Threads::Cancellable& token;
        std::uint64_t id;
        ~Disconnect() { if (id) token.disconnect(id); }
    } disconnect{token, handler};

    GError* error = nullptr;
    // An unknown encoding fails before the file is touched.
    Owned<GCharsetConverter> converter;
    if (g_ascii_strcasecmp(charset.c_str(), "UTF-8") != 0) {
        converter.reset(g_charset_converter_new(charset.c_str(), "UTF-8", &error));
        if (!converter) raise(error);
    }
    Owned<GFile> file(g_file_new_for_path(path.c_str()));
    Owned<GOutputStream> stream(G_OUTPUT_STREAM(
        g_file_replace(file.get(), nullptr, FALSE, G_FILE_CREATE_NONE, cancellable.get(), &error)));
    if (!stream) raise(error);
    if (converter) stream.reset(g_converter_output_stream_new(stream.get(), G_CONVERTER(converter.get())));

    // A stream dropped unclosed would be closed, and renamed over the file, when it is finalized:
    // whatever stops the write closes it cancelled, which drops the temporary file and keeps the old one.
    const auto abandon = [&] {
        g_cancellable_cancel(cancellable.get());
        g_output_stream_close(stream.get(), cancellable.get(), nullptr);
    };
    try {
        // In pieces, so that the converted copy stays small and a cancel is seen soon; a piece ends
        // on a character's first byte, so that no U+2029 is cut in two.
        constexpr std::size_t piece = 1 << 20;
        std::string out;
        bool cr = false;
        bool ok = true;
        for (std::size_t at = 0; ok && at < text.size();) {
            std::size_t stop = std::min(at + piece, text.size());
            while (stop < text.size() && stop > at + 1 && (static_cast<unsigned char>(text[stop]) & 0xc0) == 0x80) --stop;
            out.clear();
            put_line_ends(text.data() + at, stop - at, line_end, cr, out);
            if (stop == text.size() && cr) out += line_end;
            ok = g_output_stream_write_all(stream.get(), out.data(), out.size(), nullptr, cancellable.get(), &error);
            at = stop;
        }
        // What the converter still holds fails here rather than in the close, which renames.
        if (ok) ok = g_output_stream_flush(stream.get(), cancellable.get(), &error);
        if (!ok) {
            abandon();
            raise(error);
        }
    } catch (const Error&) {
        throw;
    } catch (...) {
        abandon();
        throw;
    }
    if (!g_output_stream_close(stream.get(), cancellable.get(), &error)) raise(error);
}

} // namespace Tavrin::Editor
