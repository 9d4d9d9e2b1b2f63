#pragma once

// A PNG written from a picture drawn a band of rows at a time, the bands compressed on threads of
// their own while the next ones are drawn.

#include <cairo.h>

#include <cstddef>
#include <functional>

namespace Tavrin::Model {

// Writes a picture `width` x `height` as 8-bit RGBA (`alpha`) or RGB. `draw(band, top)` draws rows
// top.. into `band`, an ARGB32 (with alpha) or RGB24 image surface `width` wide and at most
// `band_rows` high that it gets cleared to 0, and returns its status; `write` takes the file's
// bytes in order and returns false when they could not be written. Returns the first failure:
// a drawing's status, CAIRO_STATUS_WRITE_ERROR for a failed write, CAIRO_STATUS_NO_MEMORY.
cairo_status_t write_png_bands(int width, int height, bool alpha, int band_rows,
                               const std::function<cairo_status_t(cairo_surface_t*, int)>& draw,
                               const std::function<bool(const unsigned char*, std::size_t)>& write);

} // namespace Tavrin::Model
