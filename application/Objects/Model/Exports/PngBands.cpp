#include "application/Objects/Model/Exports/PngBands.hpp"

#include "Providers/Contract/Threads.hpp"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Tavrin::Model {

namespace {

// A large diagram is mostly empty: fast compression of rows filtered against the pixel to their
// left writes it several times faster than the defaults, at a modest size.
constexpr int compression_level = 3;
constexpr unsigned char filter_sub = 1;

// One band: its pixels as drawn, then deflated on a compressing thread. Each band is its own run
// of deflate blocks ending on a byte (a sync flush; the last one ends the stream), so the runs
// joined in order are the picture's one stream.
struct Band {
    std::vector<unsigned char> pixels; // the surface's rows, `stride` apart
    int width = 0, rows = 0, stride = 0;
    bool alpha = false, last = false;
    // Filled by the compressing thread.
    std::vector<unsigned char> packed;
    uLong adler = 0;
    std::size_t length = 0; // bytes of filtered rows
    bool done = false, failed = false;
};

// A row as PNG stores it: a filter byte, colours no longer premultiplied by alpha (cairo keeps
// them so, PNG does not), each byte less the one a pixel to its left.
void filter_row(const std::uint32_t* in, int width, bool alpha, unsigned char* out) {
    *out++ = filter_sub;
    unsigned char pr = 0, pg = 0, pb = 0, pa = 0;
    for (int x = 0; x < width; ++x) {
        const std::uint32_t pixel = in[x];
        const std::uint32_t a = alpha ? pixel >> 24 : 255;
        std::uint32_t r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
        if (a != 255 && a != 0) {
            r = (r * 255 + a / 2) / a;
            g = (g * 255 + a / 2) / a;
            b = (b * 255 + a / 2) / a;
        }
        *out++ = static_cast<unsigned char>(r - pr);
        *out++ = static_cast<unsigned char>(g - pg);
        *out++ = static_cast<unsigned char>(b - pb);
        if (alpha) *out++ = static_cast<unsigned char>(a - pa);
        pr = static_cast<unsigned char>(r), pg = static_cast<unsigned char>(g), pb = static_cast<unsigned char>(b);
        pa = static_cast<unsigned char>(a);
    }
}

// Filters and deflates the band a few rows at a time, so that only its pixels and what they
// compress to are held.
void pack(Band& band) {
    const std::size_t row_bytes = 1 + (band.alpha ? 4 : 3) * static_cast<std::size_t>(band.width);
    constexpr int rows_at_once = 8;
    std::vector<unsigned char> rows(row_bytes * rows_at_once);
    z_stream z{};
    if (deflateInit2(&z, compression_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        band.failed = true;
        return;
    }
    band.adler = adler32(0, nullptr, 0);
    band.packed.resize(row_bytes * static_cast<std::size_t>(band.rows) / 16 + 1024);
    z.next_out = band.packed.data();
    z.avail_out = static_cast<uInt>(band.packed.size());
    for (int top = 0; top < band.rows && !band.failed; top += rows_at_once) {
        const int n = std::min(rows_at_once, band.rows - top);
        for (int y = 0; y < n; ++y) {
            const auto* in = reinterpret_cast<const std::uint32_t*>(band.pixels.data() + std::size_t(top + y) * band.stride);
            filter_row(in, band.width, band.alpha, rows.data() + std::size_t(y) * row_bytes);
        }
        const std::size_t length = row_bytes * static_cast<std::size_t>(n);
        band.adler = adler32(band.adler, rows.data(), static_cast<uInt>(length));
        band.length += length;
        const bool end = top + n >= band.rows;
        // Each band ends on a byte boundary (a sync flush), the last one ends the stream.
        const int flush = !end ? Z_NO_FLUSH : band.last ? Z_FINISH : Z_SYNC_FLUSH;
        z.next_in = rows.data();
        z.avail_in = static_cast<uInt>(length);
        for (;;) {
            if (z.avail_out == 0) {
                const std::size_t used = band.packed.size();
                band.packed.resize(used * 2);
                z.next_out = band.packed.data() + used;
                z.avail_out = static_cast<uInt>(band.packed.size() - used);
            }
            const int result = deflate(&z, flush);
            if (result == Z_STREAM_END) break;
            if (result != Z_OK && result != Z_BUF_ERROR) {
                band.failed = true;
                break;
            }
            // Done with these rows once deflate took them all and, flushing, left room in the output.
            if (flush != Z_FINISH && z.avail_in == 0 && z.avail_out > 0) break;
        }
    }
    deflateEnd(&z);
    band.packed.resize(z.total_out);
    band.packed.shrink_to_fit();
    band.pixels = std::vector<unsigned char>();
}

// Bands waiting for a compressing thread, and the threads still running.
struct Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Band>> waiting;
    bool closed = false;
    int running = 0;
};

void compress_bands(const std::shared_ptr<Queue>& queue) {
    std::unique_lock lock(queue->mutex);
    for (;;) {
        queue->changed.wait(lock, [&] { return queue->closed || !queue->waiting.empty(); });
        if (queue->waiting.empty()) break;
        auto band = std::move(queue->waiting.front());
        queue->waiting.pop_front();
        lock.unlock();
        pack(*band);
        lock.lock();
        band->done = true;
        queue->changed.notify_all();
    }
    --queue->running;
    queue->changed.notify_all();
}

void put_u32(unsigned char* at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

} // namespace

cairo_status_t write_png_bands(int width, int height, bool alpha, int band_rows,
                               const std::function<cairo_status_t(cairo_surface_t*, int)>& draw,
                               const std::function<bool(const unsigned char*, std::size_t)>& write) {
    const auto chunk = [&](const char* type, const unsigned char* data, std::size_t length) {
        unsigned char head[8];
        put_u32(head, static_cast<std::uint32_t>(length));
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
        if (length) crc = crc32(crc, data, static_cast<uInt>(length));
        unsigned char tail[4];
        put_u32(tail, static_cast<std::uint32_t>(crc));
        return write(head, 8) && (!length || write(data, length)) && write(tail, 4);
    };

    cairo_surface_t* surface = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width,
                                                          std::min(height, band_rows));
    const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> owned(surface, cairo_surface_destroy);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return cairo_surface_status(surface);
    const int stride = cairo_image_surface_get_stride(surface);

    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char header[13];
    put_u32(header, static_cast<std::uint32_t>(width));
    put_u32(header + 4, static_cast<std::uint32_t>(height));
    header[8] = 8;                 // bits a sample
    header[9] = alpha ? 6 : 2;     // RGBA or RGB
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filters, no interlace
    // The zlib stream's head: deflate with a 32 KB window, fast compression (a multiple of 31).
    static const unsigned char stream_head[2] = {0x78, 0x5e};
    if (!write(signature, 8) || !chunk("IHDR", header, 13) || !chunk("IDAT", stream_head, 2))
        return CAIRO_STATUS_WRITE_ERROR;

    auto queue = std::make_shared<Queue>();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int threads = static_cast<int>(std::clamp(cores - 1, 1u, 4u));
    // Bands drawn and not yet written: enough to keep every thread busy, few enough for memory.
    const std::size_t in_flight = static_cast<std::size_t>(threads);
    std::deque<std::shared_ptr<Band>> order;
    // The threads end once the queue is closed and empty; they are waited for on every way out,
    // as the bands they hold are the writer's.
    struct Closer {
        std::shared_ptr<Queue> queue;
        ~Closer() {
            std::unique_lock lock(queue->mutex);
            queue->closed = true;
            queue->changed.notify_all();
            queue->changed.wait(lock, [&] { return queue->running == 0; });
        }
    } closer{queue};
    for (int i = 0; i < threads; ++i) {
        Threads::spawn("PNG deflate", [queue] { compress_bands(queue); });
        // Counted once started (none ends before the queue closes), so that a failed start is not
        // waited for.
        std::lock_guard lock(queue->mutex);
        ++queue->running;
    }

    uLong adler = adler32(0, nullptr, 0);
    // Writes the bands done at the front, in order, waiting while more than `keep` are out.
    const auto write_done = [&](std::size_t keep) {
        while (!order.empty()) {
            {
                std::unique_lock lock(queue->mutex);
                if (!order.front()->done && order.size() <= keep) return CAIRO_STATUS_SUCCESS;
                queue->changed.wait(lock, [&] { return order.front()->done; });
            }
            const auto band = std::move(order.front());
            order.pop_front();
            if (band->failed) return CAIRO_STATUS_NO_MEMORY;
            adler = adler32_combine(adler, band->adler, static_cast<z_off_t>(band->length));
            if (!chunk("IDAT", band->packed.data(), band->packed.size())) return CAIRO_STATUS_WRITE_ERROR;
        }
        return CAIRO_STATUS_SUCCESS;
    };

    const int rows = cairo_image_surface_get_height(surface);
    for (int top = 0; top < height; top += rows) {
        cairo_surface_flush(surface);
        std::memset(cairo_image_surface_get_data(surface), 0, static_cast<std::size_t>(stride) * rows);
        cairo_surface_mark_dirty(surface);
        const cairo_status_t drawn = draw(surface, top);
        if (drawn != CAIRO_STATUS_SUCCESS) return drawn;
        cairo_surface_flush(surface);
        auto band = std::make_shared<Band>();
        band->width = width;
        band->rows = std::min(rows, height - top);
        band->stride = stride;
        band->alpha = alpha;
        band->last = top + rows >= height;
        const unsigned char* data = cairo_image_surface_get_data(surface);
        band->pixels.assign(data, data + static_cast<std::size_t>(stride) * band->rows);
        order.push_back(band);
        {
            std::lock_guard lock(queue->mutex);
            queue->waiting.push_back(std::move(band));
        }
        queue->changed.notify_all();
        if (const cairo_status_t status = write_done(in_flight); status != CAIRO_STATUS_SUCCESS) return status;
    }
    if (const cairo_status_t status = write_done(0); status != CAIRO_STATUS_SUCCESS) return status;
    unsigned char end[4];
    put_u32(end, static_cast<std::uint32_t>(adler));
    if (!chunk("IDAT", end, 4) || !chunk("IEND", nullptr, 0)) return CAIRO_STATUS_WRITE_ERROR;
    return CAIRO_STATUS_SUCCESS;
}

} // namespace Tavrin::Model
