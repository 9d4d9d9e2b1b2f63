#include "application/Objects/Model/Styles/Stamp.hpp"

#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Tavrin::Model::Stamp {

namespace {

// A whole number within rounding of v: clip rectangles come back in user units, a translation
// off the device's whole pixels.
bool whole(double v, int& out) {
    const double r = std::round(v);
    if (std::fabs(v - r) > 1e-6 || std::fabs(r) > 1e9) return false;
    out = int(r);
    return true;
}

// The target's pixels as pixman sees them, for the target last asked about: a frame blends
// hundreds of pictures into one target. Kept by its pixels' place and shape only, which is all the
// image holds (it does not own them): another target with the same pixels is the same image.
pixman_image_t* target_pixels(cairo_surface_t* target) {
    struct Known {
        unsigned char* data = nullptr;
        int width = 0, height = 0, stride = 0;
        std::unique_ptr<pixman_image_t, decltype(&pixman_image_unref)> image{nullptr, pixman_image_unref};
    };
    static thread_local Known known;
    unsigned char* data = cairo_image_surface_get_data(target);
    const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    const int stride = cairo_image_surface_get_stride(target);
    if (!known.image || known.data != data || known.width != width || known.height != height || known.stride != stride) {
        known.image.reset(pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height,
                                                   reinterpret_cast<std::uint32_t*>(data), stride));
        known.data = data, known.width = width, known.height = height, known.stride = stride;
    }
    return known.image.get();
}

// A clip rectangle in the target's pixels.
struct Box {
    int x0, y0, x1, y1;
};
constexpr int max_boxes = 32;

// The clip of the frame being drawn, read once (FrameClip).
struct KnownClip {
    cairo_t* context = nullptr;
    bool known = false, usable = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, ox = 0, oy = 0; // its extents in device units, the offset
    int count = 0;
    Box boxes[max_boxes];
};
thread_local KnownClip frame_clip;

// The context's clip as whole-pixel rectangles of the target; false when it is not whole pixels
// or has too many rectangles. The matrix only moves.
bool read_clip(cairo_t* context, const cairo_matrix_t& m, double ox, double oy, Box* boxes, int& count) {
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(context);
    bool ok = clip->status == CAIRO_STATUS_SUCCESS && clip->num_rectangles <= max_boxes;
    for (int i = 0; ok && i < clip->num_rectangles; ++i) {
        const cairo_rectangle_t& r = clip->rectangles[i];
        int x = 0, y = 0, w = 0, h = 0;
        ok = whole(r.x + m.x0, x) && whole(r.y + m.y0, y) && whole(r.width, w) && whole(r.height, h);
        boxes[i] = Box{x + int(ox), y + int(oy), x + w + int(ox), y + h + int(oy)};
    }
    count = ok ? clip->num_rectangles : 0;
    cairo_rectangle_list_destroy(clip);
    return ok;
}

// The clip as read_clip gives it; within a frame, read once while its extents stay (a frame's
// nodes never clip, and copying the clip cost a fifth of blending a picture).
bool clip_boxes(cairo_t* context, const cairo_matrix_t& m, double ox, double oy, Box* boxes, int& count) {
    KnownClip& known = frame_clip;
    if (known.context != context) return read_clip(context, m, ox, oy, boxes, count);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(context, &x0, &y0, &x1, &y1);
    x0 += m.x0, x1 += m.x0, y0 += m.y0, y1 += m.y0;
    if (!known.known || known.x0 != x0 || known.y0 != y0 || known.x1 != x1 || known.y1 != y1 || known.ox != ox ||
        known.oy != oy) {
        known.known = true;
        known.x0 = x0, known.y0 = y0, known.x1 = x1, known.y1 = y1, known.ox = ox, known.oy = oy;
        known.usable = read_clip(context, m, ox, oy, known.boxes, known.count);
    }
    count = known.count;
    std::copy(known.boxes, known.boxes + count, boxes);
    return known.usable;
}

// Composites the picture over an ARGB32 target at (left, top) of its pixels, inside a clip of
// whole-pixel rectangles, with pixman's OVER as cairo would: the same pixels without the cost of a
// cairo operation. False for any other target or clip, which cairo then paints.
bool blend(cairo_t* context, cairo_surface_t* target, const Picture& picture, int left, int top) {
    if (!picture.pixels || cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32) return false;
    double ox = 0, oy = 0;
    cairo_surface_get_device_offset(target, &ox, &oy);
    cairo_matrix_t m;
    cairo_get_matrix(context, &m);
    Box boxes[max_boxes];
    int count = 0;
    if (!clip_boxes(context, m, ox, oy, boxes, count)) return false;
    cairo_surface_flush(target);
    const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    pixman_image_t* out = target_pixels(target);
    if (!out) return false;
    const int x0 = left + int(ox) + picture.x, y0 = top + int(oy) + picture.y;
    for (int i = 0; i < count; ++i) {
        const Box& r = boxes[i];
        const int cx0 = std::max({x0, r.x0, 0}), cy0 = std::max({y0, r.y0, 0});
        const int cx1 = std::min({x0 + picture.width, r.x1, width}), cy1 = std::min({y0 + picture.height, r.y1, height});
        if (cx0 < cx1 && cy0 < cy1)
            pixman_image_composite32(PIXMAN_OP_OVER, picture.pixels.get(), nullptr, out, cx0 - x0 + picture.x,
                                     cy0 - y0 + picture.y, 0, 0, cx0, cy0, cx1 - cx0, cy1 - cy0);
    }
    cairo_surface_mark_dirty(target);
    return true;
}

} // namespace

FrameClip::FrameClip(cairo_t* context) : previous_(frame_clip.context) {
    frame_clip.context = context;
    frame_clip.known = false;
}

FrameClip::~FrameClip() {
    frame_clip.context = previous_;
    frame_clip.known = false;
}

bool plain_target(cairo_t* context, double& ox, double& oy) {
    cairo_surface_t* target = cairo_get_group_target(context);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(target, &sx, &sy);
    cairo_surface_get_device_offset(target, &ox, &oy);
    cairo_matrix_t m;
    cairo_get_matrix(context, &m);
    return sx == 1 && sy == 1 && ox == std::floor(ox) && oy == std::floor(oy) && m.xx == 1 && m.yy == 1 && m.xy == 0 &&
           m.yx == 0 && cairo_get_operator(context) == CAIRO_OPERATOR_OVER;
}

std::shared_ptr<cairo_surface_t> canvas(int width, int height) {
    return std::shared_ptr<cairo_surface_t>(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height),
                                            cairo_surface_destroy);
}

Picture finish(std::shared_ptr<cairo_surface_t> surface) {
    Picture picture;
    cairo_surface_t* s = surface.get();
    cairo_surface_flush(s);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return picture;
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < w; ++x)
            if (row[x] >> 24) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    }
    if (x1 >= x0) {
        picture.x = x0, picture.y = y0, picture.width = x1 - x0 + 1, picture.height = y1 - y0 + 1;
        picture.edge = x0 == 0 || y0 == 0 || x1 == w - 1 || y1 == h - 1;
    }
    auto* bits = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    picture.pixels.reset(pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, bits, stride), pixman_image_unref);
    picture.surface = std::move(surface);
    return picture;
}

void paint(cairo_t* context, const Picture& picture, int left, int top) {
    if (picture.width <= 0 || !picture.surface) return;
    cairo_surface_t* target = cairo_get_group_target(context);
    cairo_new_path(context);
    if (blend(context, target, picture, left, top)) return;
    cairo_save(context);
    cairo_identity_matrix(context);
    cairo_set_source_surface(context, picture.surface.get(), left, top);
    // Whole pixels: the same as painting the picture, but over its ink only.
    cairo_rectangle(context, left + picture.x, top + picture.y, picture.width, picture.height);
    cairo_fill(context);
    cairo_restore(context);
    cairo_new_path(context);
}

} // namespace Tavrin::Model::Stamp
