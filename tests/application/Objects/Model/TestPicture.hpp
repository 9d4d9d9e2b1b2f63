/*
 * Gives drawing tests a cairo image surface to draw on and turns its stored pixels back into plain
 * colour values. A test draws through context(), then reads one pixel with at(), the box around
 * matching pixels with find(), or the number of pixels that differ from a second picture. find()
 * goes through at() and so sees unpremultiplied colours, while differing_pixels() compares the
 * stored words. The pointers handed out are borrowed and last as long as the picture.
 */
#pragma once

// An ARGB image surface that nodes draw into, with the pixel reads the drawing tests check.

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

namespace Tavrin::TestSupport {

class TestPicture {
public:
    // One pixel, unpremultiplied, each channel 0..255.
    struct Pixel {
        int a = 0, r = 0, g = 0, b = 0;
    };
    // Inclusive pixel bounds.
    struct Bounds {
        // The defaults describe an empty box: with inclusive bounds, x1 = -1 gives a width of -1 -
        // 0 + 1 = 0.
        int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
        int width() const { return x1 - x0 + 1; }
        int height() const { return y1 - y0 + 1; }
    };

    explicit TestPicture(int width = 400, int height = 300)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), context_(cairo_create(surface_)) {}
    // Adopts a surface (read from a file, say).
    explicit TestPicture(cairo_surface_t* surface) : surface_(surface), context_(cairo_create(surface_)) {}
    // An adopted surface is released here too, so the caller that handed it over must not destroy
    // it as well.
    ~TestPicture() {
        cairo_destroy(context_);
        cairo_surface_destroy(surface_);
    }
    // A copy would hold the same two pointers and release them a second time.
    TestPicture(const TestPicture&) = delete;
    TestPicture& operator=(const TestPicture&) = delete;

    cairo_t* context() const { return context_; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }

    // The coordinates are not checked here: they must lie inside the surface. The flush completes
    // pending drawing before the memory is read directly.
    Pixel at(int x, int y) const {
        cairo_surface_flush(surface_);
        const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[x];
        Pixel p;
        p.a = static_cast<int>(v >> 24);
        // RGB24 leaves the top byte unused, so its value is no alpha; such pixels count as opaque.
        if (cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_RGB24) p.a = 255;
        const auto channel = [&](int shift) {
            const int c = static_cast<int>((v >> shift) & 0xff);
            // Undoes the premultiplication, rounding to nearest: a stored 64 under alpha 128 gives
            // (64 * 255 + 64) / 128 = 128. Alpha 0 gives 0 instead of a division by zero.
            return p.a ? std::min(255, (c * 255 + p.a / 2) / p.a) : 0;
        };
        p.r = channel(16);
        p.g = channel(8);
        p.b = channel(0);
        return p;
    }

    // The bounds of the pixels within `area` (the whole picture by default) that `ink` accepts;
    // none when no pixel does.
    std::optional<Bounds> find(const std::function<bool(const Pixel&)>& ink,
                               std::optional<Bounds> area = std::nullopt) const {
        const Bounds in = area.value_or(Bounds{0, 0, width() - 1, height() - 1});
        std::optional<Bounds> found;
        // The area is clipped to the picture, which keeps at() within its bounds; an area wholly
        // outside runs no pass and finds nothing.
        for (int y = std::max(0, in.y0); y <= std::min(height() - 1, in.y1); ++y) {
            for (int x = std::max(0, in.x0); x <= std::min(width() - 1, in.x1); ++x) {
                if (!ink(at(x, y))) continue;
                // The first match seeds the box. Growing from the default bounds instead would pin
                // the left and top edges at 0.
                if (!found) found = Bounds{x, y, x, y};
                found->x0 = std::min(found->x0, x);
                found->y0 = std::min(found->y0, y);
                found->x1 = std::max(found->x1, x);
                found->y1 = std::max(found->y1, y);
            }
        }
        return found;
    }

    static bool any(const Pixel& p) { return p.a > 0; }

    // The pixels whose stored values differ from the other picture's (of the same size), to the bit.
    int differing_pixels(const TestPicture& other) const {
        cairo_surface_flush(surface_);
        cairo_surface_flush(other.surface_);
        int count = 0;
        for (int y = 0; y < height(); ++y) {
            const auto* a = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface_) +
                                                                   y * cairo_image_surface_get_stride(surface_));
            const auto* b = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(other.surface_) +
                                                                   y * cairo_image_surface_get_stride(other.surface_));
            for (int x = 0; x < width(); ++x) count += a[x] != b[x];
        }
        return count;
    }

private:
    // Declared before context_ because members are initialised in declaration order, and both
    // constructors create the context from this one.
    cairo_surface_t* surface_;
    cairo_t* context_;
};

} // namespace Tavrin::TestSupport
