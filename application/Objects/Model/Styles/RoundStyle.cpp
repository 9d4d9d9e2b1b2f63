// The entity box: a rounded outline, a header band in the fill colour, a header line and a white
// body; hovered, a red rounded outline 5 pixels out.
#include "application/Objects/Model/DrawLimits.hpp"
#include "application/Objects/Model/ModelHelper.hpp"
#include "application/Objects/Model/Nodes/Node.hpp"
#include "application/Objects/Model/Styles/Style.hpp"

#include <cairo.h>

#include <algorithm>

namespace Tavrin::Model {

namespace {

// A corner drawn as a cubic curve whose control points both lie at the box's corner.
void corner(cairo_t* context, double cx, double cy, double x, double y) { cairo_curve_to(context, cx, cy, cx, cy, x, y); }

// Builds the path only; the caller strokes it. The outline lies half of line_width + growth
// outside the box, in whole pixels: a width of 2 gives 1, and a width of 2 with a growth of 5
// gives 3.
void rounded_outline(cairo_t* context, const Rect& box, int line_width, int growth) {
    const int o = (line_width + growth) / 2;
    const double x0 = box.x - o, y0 = box.y - o, x1 = box.x + box.width + o, y1 = box.y + box.height + o;
    // A sixteenth of the shorter side, measured after growing: a 160 by 80 box moved out by 1 gets
    // 82 / 16 = 5.125.
    const double r = 0.0625 * std::min(box.width + 2 * o, box.height + 2 * o);
    cairo_move_to(context, x0 + r, y0);
    cairo_line_to(context, x1 - r, y0);
    corner(context, x1, y0, x1, y0 + r);
    cairo_line_to(context, x1, y1 - r);
    corner(context, x1, y1, x1 - r, y1);
    cairo_line_to(context, x0 + r, y1);
    corner(context, x0, y1, x0, y1 - r);
    cairo_line_to(context, x0, y0 + r);
    corner(context, x0, y0, x0 + r, y0);
    cairo_close_path(context);
}

} // namespace

// The outline comes first and the fills after it, so they cover any part of the pen that falls
// inside the box. The header band and the body leave a gap of one line width between them for the
// header line.
void RoundStyle::draw_normal(cairo_t* context, Node& node) {
    const Rect box = node.get_draw_box();
    const int b = drawn_line_width();
    const int header = get_line_height() + 2 * DrawLimits::padding(get_padding());
    const double left = box.x, top = box.y, right = box.x + box.width, bottom = box.y + box.height;
    const double r = 0.0625 * std::min(box.width, box.height);

    apply_pen(context);
    rounded_outline(context, box, b, 0);
    cairo_stroke(context);

    // Only the top corners are rounded; the band ends square where the header line follows.
    cairo_move_to(context, left + r, top);
    cairo_line_to(context, right - r, top);
    corner(context, right, top, right, top + r);
    cairo_line_to(context, right, top + header);
    cairo_line_to(context, left, top + header);
    cairo_line_to(context, left, top + r);
    corner(context, left, top, left + r, top);
    cairo_close_path(context);
    ModelHelper::set_color(context, get_fill_color(), opacity_factor());
    cairo_fill(context);

    // The fill colour replaced the pen's source, so the pen is applied again for the line.
    apply_pen(context);
    // With a header of 30 and a width of 2 the line is centred at 31 and covers 30 to 32, just
    // where the body begins.
    const double y = top + header + b / 2;
    cairo_move_to(context, left, y);
    cairo_line_to(context, right, y);
    cairo_stroke(context);

    const double y0 = top + header + b;
    cairo_move_to(context, left, y0);
    cairo_line_to(context, right, y0);
    cairo_line_to(context, right, bottom - r);
    corner(context, right, bottom, right - r, bottom);
    cairo_line_to(context, left + r, bottom);
    corner(context, left, bottom, left, bottom - r);
    cairo_line_to(context, left, y0);
    cairo_close_path(context);
    cairo_set_source_rgba(context, 1, 1, 1, opacity_factor());
    cairo_fill(context);
}

void RoundStyle::draw_hover(cairo_t* context, Node& node) {
    LineDash::reset(context);
    cairo_set_line_width(context, 5);
    cairo_set_source_rgba(context, 1, 0, 0, 1);
    // Growing by the pen's own width moves the red outline off the box: for a line width of 2 it
    // covers 0.5 to 5.5 pixels outside the edge.
    rounded_outline(context, node.get_draw_box(), drawn_line_width(), 5);
    cairo_stroke(context);
}

} // namespace Tavrin::Model
