/*
 * Draws ten kinds of node, from a plain rectangle to a speech bubble, as vector figures stretched
 * over the node's box. The kind decides both the starting size in initialize and the figure in
 * draw_content, so it has to be set before either runs. draw_content turns away boxes too thin to
 * scale, then hands the context, the style and the box to a short-lived Figure. Each figure
 * divides the box into fractions and places its points on that grid. Cairo keeps one path and one
 * colour at a time, so the order of fill, colour and stroke calls matters throughout.
 */
#include "application/Objects/Model/Nodes/Shape.hpp"

#include "application/Objects/Model/ModelHelper.hpp"
#include "application/Objects/Model/Styles/Style.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace Tavrin::Model {

Shape::Shape() : Node(std::make_shared<NoneStyle>()) {
    // Starting values for a new shape; load reads the style again from the stored object.
    get_style().set_line_width(2);
    get_style().set_fill_color(Color{0, 0, 0, 0});
}

void Shape::initialize(CanvasHost* canvas, double x, double y) {
    Node::initialize(canvas, x, y);
    // The base has already given its own initial size, so these calls must come after
    // Node::initialize or they would be overwritten.
    set_width(100);
    set_height(100);
    // Gives some figures better proportions: 60 x 100 for the user, server, mobile and trigger,
    // 100 x 60 for the cloud, 100 x 90 for the desktop. The others stay at 100 x 100.
    switch (get_kind()) {
    case NodeKind::user:
    case NodeKind::server:
    case NodeKind::mobile:
    case NodeKind::trigger:
        set_width(60);
        break;
    case NodeKind::cloud:
        set_height(60);
        break;
    case NodeKind::desktop:
        set_height(90);
        break;
    default:
        break;
    }
}

namespace {

// Borrows the context and the style for one drawing and must not outlive it. L and T are the box's
// left and top, W and H its width and height; the methods are const because they change only the
// context.
struct Figure {
    cairo_t* cr;
    const Style& style;
    double L, T, W, H;

    // The context has a single current colour, so a figure must switch between this and the line
    // colour before each paint that changes its role.
    void fill_colour() const { ModelHelper::set_color(cr, style.get_fill_color(), style.opacity_factor()); }
    void line_colour() const { ModelHelper::set_color(cr, style.get_line_color(), style.opacity_factor()); }
    void pen() const { style.apply_pen(cr); }
    // Only adds to the path: several lines can be gathered and drawn by one stroke.
    void line(double x1, double y1, double x2, double y2) const {
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
    }
    void circle(double x, double y, double r) const {
        // Without a new sub-path, the arc would be joined to the current point by a straight line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    }

    void rectangle() const {
        cairo_rectangle(cr, L, T, W, H);
        fill_colour();
        // Keeps the path for the stroke that follows; the outline is painted after the fill so
        // that its inner half is not covered.
        cairo_fill_preserve(cr);
        pen();
        cairo_stroke(cr);
    }

    void ellipse() const {
        cairo_save(cr);
        cairo_translate(cr, L, T);
        // A circle as wide as the box is squeezed to the box's height. At 200 x 100 the factor is
        // 0.5, so the centre (100, 100) lands at (100, 50).
        cairo_scale(cr, 1, H / W);
        circle(W / 2, W / 2, W / 2);
        fill_colour();
        cairo_fill_preserve(cr);
        pen();
        cairo_stroke(cr);
        cairo_restore(cr);
    }

    void user() const {
        const double u = W / 7, v = H / 12;
        // The smaller unit sets the radius, so the head stays round in any box. At 60 x 100 it is
        // 11.25 around a centre 13.3 below the top, which ends above the body at 26.7.
        circle(L + W / 2, T + 1.6 * v, std::min(1.35 * u, 1.35 * v));
        fill_colour();
        cairo_fill_preserve(cr);
        cairo_rectangle(cr, L + 2.2 * u, T + 3.2 * v, 2.5 * u, 5 * v);
        cairo_fill_preserve(cr);
        // Arms and legs join the path after the last fill, and one stroke then outlines the whole
        // figure. The hands stop 2 units inside the box whatever its size.
        line(L + 2.2 * u, T + 3.2 * v, L + 2, T + 7.2 * v);
        line(L + 4.7 * u, T + 3.2 * v, L + W - 2, T + 7.2 * v);
        line(L + 2.2 * u, T + 8.2 * v, L + 2.2 * u, T + 12 * v);
        line(L + 4.7 * u, T + 8.2 * v, L + 4.7 * u, T + 12 * v);
        pen();
        cairo_stroke(cr);
    }

    void database() const {
        // The factor s flattens a circle into the lid. With H = 100 the lid's centre lies at 15
        // and its half height is 13.5, whatever the width.
        const double w = W / 10, h = H / 10, s = 3 * h / W;
        pen();
        cairo_save(cr);
        cairo_translate(cr, L, T);
        cairo_scale(cr, 1, s);
        circle(W / 2, W / 2, 4.5 * w);
        fill_colour();
        cairo_fill_preserve(cr);
        line_colour();
        cairo_stroke(cr);
        cairo_restore(cr);
        // The sides are drawn outside the flattened scale. They start at the lid's middle, 1.5 h,
        // and end level with the lowest arc.
        line(L + 0.5 * w, T + 1.5 * h, L + 0.5 * w, T + 8.5 * h);
        line(L + 9.5 * w, T + 1.5 * h, L + 9.5 * w, T + 8.5 * h);
        cairo_stroke(cr);
        cairo_save(cr);
        cairo_translate(cr, L, T);
        cairo_scale(cr, 1, s);
        for (double centre : {3.83, 6.16, 8.49}) {
            cairo_new_sub_path(cr);
            // The centre is divided by s because the scale multiplies it again, so the arcs sit at
            // 3.83, 6.16 and 8.49 tenths of the height. Going backwards from pi to 0 passes the
            // lower half, as y grows downwards.
            cairo_arc_negative(cr, W / 2, centre * h / s, 4.5 * w, M_PI, 0);
            cairo_stroke(cr);
        }
        cairo_restore(cr);
    }

    void server() const {
        const double u = W / 6, h = H / 10;
        pen();
        // The front face, then the top and the right side in perspective; only outlines are drawn,
        // without the fill colour.
        cairo_rectangle(cr, L + 0.3 * u, T + h, 4.8 * u, 8.5 * h);
        cairo_move_to(cr, L + 0.3 * u, T + h);
        cairo_line_to(cr, L + 1.7 * u, T + H / 20);
        cairo_line_to(cr, L + 5.7 * u, T + H / 20);
        cairo_line_to(cr, L + 5.1 * u, T + h);
        cairo_move_to(cr, L + 5.7 * u, T + H / 20);
        cairo_line_to(cr, L + 5.7 * u, T + H / 20 + 8 * h);
        cairo_line_to(cr, L + 5.1 * u, T + 9.5 * h);
        cairo_stroke(cr);
        // The two slots are stroked at double width, and the normal width is put back before the
        // circle is drawn.
        cairo_set_line_width(cr, 2.0 * style.drawn_line_width());
        line(L + u, T + 2.2 * h, L + 4.4 * u, T + 2.2 * h);
        line(L + u, T + 3 * h, L + 3.1 * u, T + 3 * h);
        cairo_stroke(cr);
        cairo_set_line_width(cr, style.drawn_line_width());
        circle(L + 2.9 * u, T + 7.4 * h, std::min(h, u));
        cairo_stroke(cr);
    }

    void cloud() const {
        const double w = W / 10, v = H / 6;
        pen();
        line(L + 1.5 * w, T + 5.7 * v, L + 8.5 * w, T + 5.7 * v);
        // Returns to the left end of the base so that the four curves form one run to its right
        // end. Filling closes that run with a straight edge, which falls on the base line.
        cairo_move_to(cr, L + 1.5 * w, T + 5.7 * v);
        cairo_curve_to(cr, L, T + 5.2 * v, L + 0.5 * w, T + 3.8 * v, L + 1.5 * w, T + 3.6 * v);
        cairo_curve_to(cr, L + 1.5 * w, T + 2 * v, L + 2 * w, T + 1.5 * v, L + 3.9 * w, T + 1.8 * v);
        cairo_curve_to(cr, L + 4.5 * w, T + v, L + 8.8 * w, T + 0.5 * v, L + 8.1 * w, T + 3.9 * v);
        cairo_curve_to(cr, L + 9.8 * w, T + 3.3 * v, L + 9.8 * w, T + 5.7 * v, L + 8.5 * w, T + 5.7 * v);
        fill_colour();
        cairo_fill_preserve(cr);
        line_colour();
        cairo_stroke(cr);
    }

    // Integer rectangles (truncated, turned right way round), as pixel regions are made of.
    static cairo_rectangle_int_t whole(double x, double y, double w, double h) {
        // While a drag crosses the opposite edge the sizes are negative: x = 50 with width -30
        // becomes x = 20 with width 30, the same area.
        if (w < 0) {
            x += w;
            w = -w;
        }
        if (h < 0) {
            y += h;
            h = -h;
        }
        return cairo_rectangle_int_t{static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
    }

    // The outer rectangle less the inner one added to the path; false when the regions failed.
    bool frame_region(const cairo_rectangle_int_t& outer, const cairo_rectangle_int_t& inner) const {
        cairo_region_t* region = cairo_region_create_rectangle(&outer);
        const bool done = cairo_region_subtract_rectangle(region, &inner) == CAIRO_STATUS_SUCCESS;
        if (done) {
            // A region is stored as plain rectangles: a hole strictly inside the outer one leaves
            // four, a hole across the full width leaves two.
            for (int i = 0, n = cairo_region_num_rectangles(region); i < n; ++i) {
                cairo_rectangle_int_t r;
                cairo_region_get_rectangle(region, i, &r);
                cairo_rectangle(cr, r.x, r.y, r.width, r.height);
            }
        }
        // The region is owned here and released whether or not the subtraction succeeded.
        cairo_region_destroy(region);
        return done;
    }

    void desktop() const {
        const double w = W / 10, n = H / 9;
        pen();
        // The screen is cut out so that only its frame is filled. At 100 x 90 the outer rectangle
        // is 90 x 60 at (5, 5) and the inner 82 x 52 at (9, 9), a frame 4 units thick.
        if (frame_region(whole(L + 0.5 * w, T + 0.5 * n, 9 * w, 6 * n), whole(L + 0.9 * w, T + 0.9 * n, 8.2 * w, 5.2 * n))) {
            fill_colour();
            // Drops the path on purpose: stroking the region's pieces would show their seams, so
            // the two edges are drawn as fresh rectangles.
            cairo_fill(cr);
            line_colour();
            cairo_rectangle(cr, L + 0.5 * w, T + 0.5 * n, 9 * w, 6 * n);
            cairo_stroke(cr);
            cairo_rectangle(cr, L + 0.9 * w, T + 0.9 * n, 8.2 * w, 5.2 * n);
            cairo_stroke(cr);
        }
        cairo_new_path(cr);
        // The stand's height is measured in tenths of the width, so its legs keep their slope, 0.9
        // w out for 1.8 w down. At 100 x 90 it runs from 65 to 83.
        const double yb = T + 0.5 * n + 6 * n, yf = yb + 1.8 * w, xs = L + W / 2 - 0.9 * w;
        line(L + W / 2 - 2.5 * w, yf, L + W / 2 + 2.5 * w, yf);
        line(xs, yb, xs - 0.9 * w, yf);
        line(xs + 1.8 * w, yb, xs - 0.9 * w + 3.6 * w, yf);
        line_colour();
        cairo_stroke(cr);
    }

    void mobile() const {
        const double f = W / 5, h = H / 10;
        cairo_set_line_width(cr, style.drawn_line_width());
        style.get_line_dash().apply(cr);
        // The inner rectangle is as wide as the outer, so only the strips above and below the
        // screen remain: 5 to 20 and 80 to 95 when H = 100.
        if (!frame_region(whole(L + 0.5 * f, T + 0.5 * h, 4 * f, 9 * h), whole(L + 0.5 * f, T + 2 * h, 4 * f, 6 * h))) {
            cairo_new_path(cr);
            return;
        }
        fill_colour();
        cairo_fill_preserve(cr);
        line_colour();
        cairo_stroke(cr);
        cairo_rectangle(cr, L + 0.5 * f, T + 0.5 * h, 4 * f, 9 * h);
        cairo_stroke(cr);
        line(L + 2 * f, T + h, L + 3 * f, T + h);
        line(L + 2 * f, T + 1.3 * h, L + 3 * f, T + 1.3 * h);
        cairo_stroke(cr);
        cairo_new_sub_path(cr);
        cairo_arc_negative(cr, L + 2 * f, T + 1.15 * h, 0.15 * h, -M_PI / 2, M_PI / 2);
        cairo_stroke(cr);
        cairo_new_sub_path(cr);
        cairo_arc(cr, L + 3 * f, T + 1.15 * h, 0.15 * h, -M_PI / 2, M_PI / 2);
        cairo_stroke(cr);
        cairo_save(cr);
        cairo_translate(cr, L, T);
        // The button is squeezed along the box's shorter side, and its centre is divided by the
        // same factor to stay in place. At 60 x 100, k is 0.6: the centre 30 / 0.6 = 50 is scaled
        // back to 30, and the radius 2.4 becomes 1.44 across.
        const double r = 0.2 * f, k = W / H;
        if (k < 1) {
            cairo_scale(cr, k, 1);
            circle(W / 2 / k, 0.875 * H, r);
        } else {
            cairo_scale(cr, 1, H / W);
            circle(W / 2, 0.875 * H * W / H, r);
        }
        cairo_stroke(cr);
        cairo_restore(cr);
    }

    void trigger() const {
        const double u = W / 6, h = H / 10;
        pen();
        // A lightning bolt of seven straight edges on six columns and ten rows; at 60 x 100 its
        // lower tip is at (11, 92).
        cairo_move_to(cr, L + 1.4 * u, T + 0.4 * h);
        cairo_line_to(cr, L + 5.2 * u, T + 0.4 * h);
        cairo_line_to(cr, L + 3.8 * u, T + 3.8 * h);
        cairo_line_to(cr, L + 5.5 * u, T + 3.8 * h);
        cairo_line_to(cr, L + 1.1 * u, T + 9.2 * h);
        cairo_line_to(cr, L + 2.1 * u, T + 5.9 * h);
        cairo_line_to(cr, L + 0.6 * u, T + 5.9 * h);
        cairo_line_to(cr, L + 1.4 * u, T + 0.3 * h);
        fill_colour();
        cairo_fill_preserve(cr);
        line_colour();
        cairo_stroke(cr);
    }

    void bubble() const {
        const double w = W / 10, h = H / 10;
        cairo_save(cr);
        cairo_translate(cr, L, T);
        cairo_move_to(cr, W / 2, 1.67 * h);
        // Each row holds a control point and an end point in tenths of the box; the control point
        // serves for both handles of the curve. The third row ends at the tail's tip, (20, 83.3)
        // in a box of 100 x 100, and the last returns to the start at the top.
        const double curves[6][4] = {{1.67, 1.67, 1.67, 4.17}, {1.67, 6.67, 3.33, 6.67}, {3.33, 8, 2, 8.33},
                                     {4, 8, 4.33, 6.67},       {8.33, 6.67, 8.33, 4.17}, {8.33, 1.67, 5, 1.67}};
        for (const auto& c : curves) {
            const double cx = c[0] * w, cy = c[1] * h;
            cairo_curve_to(cr, cx, cy, cx, cy, c[2] * w, c[3] * h);
        }
        cairo_close_path(cr);
        fill_colour();
        cairo_fill_preserve(cr);
        pen();
        cairo_stroke(cr);
        cairo_restore(cr);
    }
};

} // namespace

namespace {
// Below this the figures' scale factors turn degenerate; nothing of such a figure would show.
constexpr double min_side = 0.01;
} // namespace

void Shape::draw_content(cairo_t* context, double, double) {
    // Uses the limited box and not the stored sizes: not-a-number arrives as 0 and is stopped by
    // the size test below.
    const Rect box = get_draw_box();
    // Every figure scales with the box: at 0 the ellipse, database and mobile would scale by an
    // infinite or zero factor, which leaves the context in an error state for all that follows.
    if (std::fabs(box.width) < min_side || std::fabs(box.height) < min_side) return;
    const Figure figure{context, get_style(), box.x, box.y, box.width, box.height};
    switch (get_kind()) {
    case NodeKind::rectangle:
        figure.rectangle();
        break;
    case NodeKind::ellipse:
        figure.ellipse();
        break;
    case NodeKind::user:
        figure.user();
        break;
    case NodeKind::database:
        figure.database();
        break;
    case NodeKind::server:
        figure.server();
        break;
    case NodeKind::cloud:
        figure.cloud();
        break;
    case NodeKind::desktop:
        figure.desktop();
        break;
    case NodeKind::mobile:
        figure.mobile();
        break;
    case NodeKind::trigger:
        figure.trigger();
        break;
    case NodeKind::bubble:
        figure.bubble();
        break;
    // set_kind can give the object a kind that has no figure here; nothing is drawn then.
    default:
        break;
    }
}

} // namespace Tavrin::Model
