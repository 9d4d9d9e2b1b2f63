#pragma once

// Pictures of a drawing made once and blended where the same drawing falls again, into an image
// target only: blending a picture made on a clear ground gives the pixels drawing gives, and costs
// one composite where drawing costs a path or a text run through cairo.

#include <memory>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
union pixman_image;

namespace Tavrin::Model::Stamp {

struct Picture {
    std::shared_ptr<cairo_surface_t> surface;
    std::shared_ptr<pixman_image> pixels; // the surface's own pixels, kept by it
    int x = 0, y = 0, width = 0, height = 0; // where its ink lies: only that is painted
    bool edge = false; // ink on the outermost pixels: the drawing may not have fitted
};

// While it lives, pictures blended into the context read its clip once, again only when the
// clip's extents change: for a frame of draw_all, whose nodes never clip (a node that clipped to
// a shape of the same extents would be painted past it).
class FrameClip {
public:
    explicit FrameClip(cairo_t* context);
    ~FrameClip();
    FrameClip(const FrameClip&) = delete;
    FrameClip& operator=(const FrameClip&) = delete;

private:
    cairo_t* previous_;
};

// Whether a picture may stand for drawing into the context: an image target at device scale 1 and
// a whole device offset, a matrix that only moves, the OVER operator. `ox`/`oy` get the offset.
bool plain_target(cairo_t* context, double& ox, double& oy);

// An ARGB32 picture of side width x height, clear, for the drawing.
std::shared_ptr<cairo_surface_t> canvas(int width, int height);
// The picture once drawn: where its ink lies, its pixels for blending.
Picture finish(std::shared_ptr<cairo_surface_t> surface);

// Paints the picture with its corner at (left, top) in device units (the context's matrix applied,
// not the target's offset) into a target plain_target accepted. Composited with pixman where the
// clip is whole pixels, else painted by cairo over its ink.
void paint(cairo_t* context, const Picture& picture, int left, int top);

} // namespace Tavrin::Model::Stamp
