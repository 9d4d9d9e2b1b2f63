#include "application/Editor/FileDecoding.hpp"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace Tavrin::Editor {

namespace {

// Counts lines and columns over decoded UTF-8 text, a CR LF pair being one line end even when a
// chunk boundary falls between the two.
struct Counter {
    unsigned line = 1;
    unsigned column = 1;
    bool after_cr = false;

    void feed(const char* text, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if ((c & 0xC0) == 0x80) continue; // continuation byte of a character already counted
            if (c == '\n') {
                if (!after_cr) ++line;
                column = 1;
            } else if (c == '\r') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
            after_cr = c == '\r';
        }
    }
};

} // namespace

std::optional<UndecodablePosition> find_undecodable(const std::string& path, const std::string& charset) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    GIConv converter = g_iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<GIConv>(-1)) return std::nullopt;

    constexpr std::size_t chunk = 64 * 1024;
    std::vector<char> input(chunk + 16);
    std::vector<char> output(chunk * 4);
    Counter counter;
    std::uint64_t base = 0;  // file offset of input[0]
    std::size_t carried = 0; // bytes of a character cut by the previous chunk, at input[0]
    std::optional<UndecodablePosition> found;
    bool at_end = false;
    while (!found && !at_end) {
        in.read(input.data() + carried, static_cast<std::streamsize>(chunk));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        at_end = got == 0;
        char* next = input.data();
        gsize left = carried + got;
        while (left > 0) {
            char* out = output.data();
            gsize room = output.size();
            const gsize result = g_iconv(converter, &next, &left, &out, &room);
            counter.feed(output.data(), static_cast<std::size_t>(out - output.data()));
            if (result != static_cast<gsize>(-1)) continue;
            if (errno == E2BIG) continue;
            if (errno == EINVAL && !at_end) break; // a character continues in the next chunk
            found = UndecodablePosition{base + static_cast<std::uint64_t>(next - input.data()), counter.line,
                                        counter.column};
            break;
        }
        if (found) break;
        const std::size_t used = static_cast<std::size_t>(next - input.data());
        base += used;
        carried = left;
        std::memmove(input.data(), next, carried);
        if (at_end && carried > 0) found = UndecodablePosition{base, counter.line, counter.column};
    }
    g_iconv_close(converter);
    return found;
}

} // namespace Tavrin::Editor
