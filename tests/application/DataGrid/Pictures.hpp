#pragma once

// Picture files made on the spot: a PNG of random pixels of about a given size, and an animated GIF.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace Tavrin::TestSupport {

using PictureBytes = std::vector<std::uint8_t>;

// An uncompressed PNG of noise, side by side pixels: 3 bytes each, so about 3 * side² bytes.
inline PictureBytes noise_png(int side) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, side, side);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    std::mt19937 random(42);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side * 3; ++x) pixels[y * stride + x] = static_cast<guchar>(random());
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, "compression", "0", nullptr);
    PictureBytes out(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return out;
}

// A looping 2 by 2 GIF of `frames` frames, each shown for `delay` hundredths of a second, each in
// another of four colours. Each pixel is coded after a clear code, so codes stay 3 bits wide.
inline PictureBytes animated_gif(int frames, int delay) {
    PictureBytes g;
    const auto put = [&g](std::initializer_list<int> bytes) {
        for (int b : bytes) g.push_back(static_cast<std::uint8_t>(b));
    };
    const std::string head = "GIF89a";
    g.insert(g.end(), head.begin(), head.end());
    put({2, 0, 2, 0, 0x91, 0, 0});                                   // 2x2, 4-colour table
    put({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0});             // red, green, blue, yellow
    put({0x21, 0xFF, 0x0B});                                         // loop for ever
    const std::string netscape = "NETSCAPE2.0";
    g.insert(g.end(), netscape.begin(), netscape.end());
    put({3, 1, 0, 0, 0});
    for (int f = 0; f < frames; ++f) {
        put({0x21, 0xF9, 4, 0x04, delay & 0xFF, delay >> 8, 0, 0}); // frame delay
        put({0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0});                       // the whole screen
        std::vector<int> codes;
        for (int p = 0; p < 4; ++p) codes.insert(codes.end(), {4, f % 4});
        codes.push_back(5);
        PictureBytes data;
        unsigned bits = 0, count = 0;
        for (int code : codes) {
            bits |= static_cast<unsigned>(code) << count;
            count += 3;
            while (count >= 8) {
                data.push_back(static_cast<std::uint8_t>(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        }
        if (count) data.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        put({2, static_cast<int>(data.size())});
        g.insert(g.end(), data.begin(), data.end());
        put({0});
    }
    put({0x3B});
    return g;
}

} // namespace Tavrin::TestSupport
