// The banded PNG writer: pictures cut into bands at different heights read back, pixel for pixel,
// as the picture drawn whole; a failed drawing or write ends the file with that failure.
#include "application/Objects/Model/Exports/PngBands.hpp"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using Tavrin::Model::write_png_bands;

namespace {

// A pixel that differs by row and column, half of them partly transparent (premultiplied, as
// cairo keeps them), so that a band put at the wrong rows, a seam or a colour left premultiplied
// shows.
std::uint32_t pattern(int x, int y, bool alpha) {
    const std::uint32_t a = !alpha ? 255 : (x + y) % 2 ? 255 : std::uint32_t(1 + (x * 7 + y * 13) % 254);
    const auto channel = [&](int seed) { return std::uint32_t((x * seed + y * (seed + 3)) % 256) * a / 255; };
    return a << 24 | channel(3) << 16 | channel(5) << 8 | channel(11);
}

void fill(cairo_surface_t* surface, int top, bool alpha) {
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) row[x] = pattern(x, top + y, alpha);
    }
    cairo_surface_mark_dirty(surface);
}

struct Reading {
    std::string bytes;
    std::size_t at = 0;
};

cairo_status_t read_bytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reading = static_cast<Reading*>(closure);
    if (reading->bytes.size() - reading->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reading->bytes.data() + reading->at, length);
    reading->at += length;
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

TEST(PngBands, BandsReadBackAsThePictureDrawnWhole) {
    struct Case {
        int width, height;
        bool alpha;
        int band_rows;
    };
    const Case cases[] = {
        {37, 70, true, 16},   // the last band short
        {37, 64, true, 16},   // bands that end with the picture
        {5, 1, true, 256},    // one row, a band taller than the picture
        {300, 9, true, 1},    // a band a row
        {1, 40, true, 7},     // one column
        {37, 70, false, 16},  // no alpha: RGB
        {640, 600, true, 64}, // more bands than compressing threads, of real widths
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.alpha ? " RGBA" : " RGB") +
                     " in bands of " + std::to_string(c.band_rows));
        Reading file;
        std::vector<int> tops;
        const cairo_status_t status = write_png_bands(
            c.width, c.height, c.alpha, c.band_rows,
            [&](cairo_surface_t* band, int top) {
                tops.push_back(top);
                fill(band, top, c.alpha);
                return CAIRO_STATUS_SUCCESS;
            },
            [&](const unsigned char* data, std::size_t length) {
                file.bytes.append(reinterpret_cast<const char*>(data), length);
                return true;
            });
        ASSERT_EQ(status, CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(tops.size(), std::size_t((c.height + c.band_rows - 1) / c.band_rows));

        cairo_surface_t* read = cairo_image_surface_create_from_png_stream(read_bytes, &file);
        ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(file.at, file.bytes.size()) << "the reader took the whole file";
        EXPECT_EQ(cairo_image_surface_get_format(read), c.alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24);
        ASSERT_EQ(cairo_image_surface_get_width(read), c.width);
        ASSERT_EQ(cairo_image_surface_get_height(read), c.height);
        const unsigned char* data = cairo_image_surface_get_data(read);
        const int stride = cairo_image_surface_get_stride(read);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            for (int x = 0; x < c.width; ++x) {
                const std::uint32_t mask = c.alpha ? 0xffffffff : 0x00ffffff;
                if ((row[x] & mask) != (pattern(x, y, c.alpha) & mask) && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << row[x] << " for "
                                  << pattern(x, y, c.alpha);
            }
        }
        EXPECT_EQ(wrong, 0);
        cairo_surface_destroy(read);
    }
}

TEST(PngBands, AFailedDrawingOrWriteEndsWithThatFailure) {
    struct Case {
        const char* what;
        int failing_band; // -1: none
        std::size_t writable; // bytes the file takes before a write fails
        cairo_status_t expected;
    };
    const Case cases[] = {
        {"a band that does not draw", 2, SIZE_MAX, CAIRO_STATUS_NO_MEMORY},
        {"the first band", 0, SIZE_MAX, CAIRO_STATUS_INVALID_MATRIX},
        {"the signature not written", -1, 0, CAIRO_STATUS_WRITE_ERROR},
        {"a write failing in the pixels", -1, 200, CAIRO_STATUS_WRITE_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int band = 0;
        std::size_t written = 0;
        const cairo_status_t status = write_png_bands(
            200, 100, true, 10,
            [&](cairo_surface_t* surface, int top) {
                if (band++ == c.failing_band)
                    return c.expected == CAIRO_STATUS_WRITE_ERROR ? CAIRO_STATUS_NO_MEMORY : c.expected;
                fill(surface, top, true);
                return CAIRO_STATUS_SUCCESS;
            },
            [&](const unsigned char*, std::size_t length) {
                if (written + length > c.writable) return false;
                written += length;
                return true;
            });
        EXPECT_EQ(status, c.expected);
        if (c.failing_band >= 0) {
            EXPECT_EQ(band, c.failing_band + 1) << "no band drawn after the failure";
        }
    }
}
