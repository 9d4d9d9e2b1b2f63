// Lines and relations: the path through the points (Bezier segments for each group of three
// points of a curve), an arrow head at either end, a red halo when hovered and point handles.
#include "application/Objects/Model/DrawLimits.hpp"
#include "application/Objects/Model/ModelHelper.hpp"
#include "application/Objects/Model/Nodes/Line.hpp"
#include "application/Objects/Model/Styles/Stamp.hpp"
#include "application/Objects/Model/Styles/Style.hpp"

#include <cairo.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

namespace Tavrin::Model {

namespace {

LinePoint clamped(LinePoint p) { return LinePoint{DrawLimits::coordinate(p.x), DrawLimits::coordinate(p.y)}; }

// Two points that lie symmetrically about an axis through a tip; their middle lies on that axis.
struct Pair {
    LinePoint a;
    LinePoint b;
    LinePoint middle() const { return LinePoint{(a.x + b.x) / 2, (a.y + b.y) / 2}; }
};

// The two points at distance `length` from the tip, `beta` either side of the direction theta.
Pair spread(LinePoint tip, double theta, double length, double beta) {
    // The middle of the pair is length * cos(beta) from the tip. For 12.6 and 0.6 that is about
    // 10.4 pixels, with each point about 7.1 to its side.
    return Pair{{tip.x + length * std::cos(theta - beta), tip.y + length * std::sin(theta - beta)},
                {tip.x + length * std::cos(theta + beta), tip.y + length * std::sin(theta + beta)}};
}

void segment(cairo_t* context, LinePoint from, LinePoint to) {
    cairo_move_to(context, from.x, from.y);
    cairo_line_to(context, to.x, to.y);
    cairo_stroke(context);
}

// Strokes the outline, then fills the inside white, which also covers the inner half of the pen.
// The fill replaces the context's source, so a reference keeps the pen colour alive until it is
// set again.
void hollow(cairo_t* context, double white_alpha) {
    cairo_stroke_preserve(context);
    cairo_pattern_t* source = cairo_get_source(context);
    cairo_pattern_reference(source);
    cairo_set_source_rgba(context, 1, 1, 1, white_alpha);
    cairo_fill(context);
    cairo_set_source(context, source);
    cairo_pattern_destroy(source);
}

void filled(cairo_t* context) {
    cairo_stroke_preserve(context);
    cairo_fill(context);
}

void circle(cairo_t* context, LinePoint centre, double radius) {
    // Without a new sub-path, cairo_arc would draw a line from the current point to the start of
    // the circle.
    cairo_new_sub_path(context);
    cairo_arc(context, centre.x, centre.y, radius, 0, 2 * M_PI);
}

// The circle 7 pixels behind the middle of a pair, seen from the base.
LinePoint behind(const Pair& pair, LinePoint base) {
    const LinePoint m = pair.middle();
    // Adding pi turns the direction from base to middle round, so the step goes back towards the
    // base: with the base at (0, 0) and the middle at (20, 0) the result is (13, 0).
    const double phi = std::atan2(m.y - base.y, m.x - base.x) + M_PI;
    return LinePoint{m.x + 7 * std::cos(phi), m.y + 7 * std::sin(phi)};
}

// The toes start at k, about 10.4 pixels behind the tip, and spread forwards. They end level with
// the tip, about 7.1 pixels to either side, so the foot opens towards the node the line meets.
void crow_foot(cairo_t* context, LinePoint tip, double theta) {
    const LinePoint k = spread(tip, theta, 12.6, 0.6).middle();
    const double psi = std::atan2(k.y - tip.y, k.x - tip.x) + M_PI;
    const Pair toes = spread(k, psi, 12.6, 0.6);
    segment(context, k, toes.a);
    segment(context, k, toes.b);
}

// The arrow head itself, as draw_arrow describes it.
void arrow_path(cairo_t* context, ArrowKind kind, LinePoint tip, LinePoint base, double white_alpha) {
    // The direction from the tip back along the line. With the tip at (100, 0) and the base at (0,
    // 0) it is pi, and the pair v lies at about x = 88.15, y = 6.47 and -6.47. When both points
    // coincide atan2 gives 0, so the head still has a direction.
    const double theta = std::atan2(tip.y - base.y, tip.x - base.x) + M_PI;
    const Pair v = spread(tip, theta, 13.5, 0.5);
    const auto triangle = [&] {
        cairo_move_to(context, tip.x, tip.y);
        cairo_line_to(context, v.a.x, v.a.y);
        cairo_line_to(context, v.b.x, v.b.y);
        cairo_close_path(context);
    };
    const auto diamond = [&] {
        cairo_move_to(context, tip.x, tip.y);
        cairo_line_to(context, v.a.x, v.a.y);
        // The far corner is 22.95 pixels from the tip and the side corners about 11.85 along the
        // axis, so the diamond is nearly symmetric.
        cairo_line_to(context, tip.x + 22.95 * std::cos(theta), tip.y + 22.95 * std::sin(theta));
        cairo_line_to(context, v.b.x, v.b.y);
        cairo_close_path(context);
    };
    // The centre is one radius behind the tip, so the circle just touches it.
    const LinePoint oval_centre{tip.x + 5.4 * std::cos(theta), tip.y + 5.4 * std::sin(theta)};
    // Drops any path the caller left, which the first stroke would otherwise draw as well. A kind
    // without a case below draws nothing.
    cairo_new_path(context);
    switch (kind) {
    case ArrowKind::open:
        segment(context, tip, v.a);
        segment(context, tip, v.b);
        break;
    case ArrowKind::solid:
        triangle();
        hollow(context, white_alpha);
        break;
    case ArrowKind::solid_filled:
        triangle();
        filled(context);
        break;
    case ArrowKind::diamond:
        diamond();
        hollow(context, white_alpha);
        break;
    case ArrowKind::diamond_filled:
        diamond();
        filled(context);
        break;
    case ArrowKind::oval:
        circle(context, oval_centre, 5.4);
        hollow(context, white_alpha);
        break;
    case ArrowKind::oval_filled:
        circle(context, oval_centre, 5.4);
        filled(context);
        break;
    case ArrowKind::zero_one: {
        const Pair bar = spread(tip, theta, 12.6, 0.6);
        segment(context, bar.a, bar.b);
        // The bar is about 10.4 pixels from the tip and the circle's centre about 18.8, so with a
        // radius of 5.4 the circle starts at about 13.4 and stays clear of the bar.
        circle(context, behind(v, base), 5.4);
        hollow(context, white_alpha);
        break;
    }
    case ArrowKind::one_one: {
        const Pair bar = spread(tip, theta, 12.6, 0.6);
        segment(context, bar.a, bar.b);
        // The longer distance goes with a narrower angle, which keeps the bars nearly equal: this
        // one is about 16.1 pixels from the tip and reaches 6.8 to each side, the first 10.4 and
        // 7.1.
        const Pair second = spread(tip, theta, 17.5, 0.4);
        segment(context, second.a, second.b);
        break;
    }
    case ArrowKind::zero_many:
        crow_foot(context, tip, theta);
        circle(context, behind(spread(tip, theta, 12.6, 0.5), base), 5.4);
        hollow(context, white_alpha);
        break;
    case ArrowKind::one_many:
        crow_foot(context, tip, theta);
        segment(context, v.a, v.b);
        break;
    }
    cairo_new_path(context);
}

// Arrow heads drawn once into a picture and stamped where the same head falls again: a diagram's
// relations mostly share a few directions, and a hollow head's circle is costly to stroke anew at
// each of hundreds of lines. Only where a stamp gives the pixels drawing does: an image target,
// a translation only, the head at the same fraction of a pixel and the same pen.
class ArrowStamps {
public:
    // False when the head must be drawn directly.
    bool paint(cairo_t* context, ArrowKind kind, LinePoint tip, LinePoint base, double white_alpha) {
        double ox = 0, oy = 0;
        if (!Stamp::plain_target(context, ox, oy)) return false;
        double red = 0, green = 0, blue = 0, alpha = 0;
        cairo_pattern_t* source = cairo_get_source(context);
        // The colour enters the key as four numbers, which only a solid source can give.
        if (cairo_pattern_get_type(source) != CAIRO_PATTERN_TYPE_SOLID ||
            cairo_pattern_get_rgba(source, &red, &green, &blue, &alpha) != CAIRO_STATUS_SUCCESS)
            return false;
        const double width = cairo_get_line_width(context);
        // The upper bound matches the 8 pixels of pen that `half` leaves room for; written this
        // way the test also turns away NaN.
        if (!(width >= 0 && width <= 8)) return false;
        const int dashes = cairo_get_dash_count(context);
        // Must come before cairo_get_dash, which writes as many lengths as the context has into an
        // array of 8.
        if (dashes > 8) return false;
        double dash[8] = {}, dash_offset = 0;
        cairo_get_dash(context, dash, &dash_offset);
        double x = tip.x, y = tip.y;
        cairo_user_to_device(context, &x, &y);
        // Keeps the conversions to int below in range and NaN out of the key, where it would upset
        // the map's ordering.
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6 || std::fabs(y) > 1e6) return false;
        // floor, not truncation, keeps the fraction in [0, 1) for negative positions too: -0.75
        // gives -1 and 0.25.
        const double ix = std::floor(x), iy = std::floor(y);

        Key key{};
        key.kind = int(kind);
        // The base is taken relative to the tip, so the place drops out: tips at (10.25, 5.5) and
        // (40.25, 20.5), each with its base 100 to the right, both start with 100, 0, 0.25, 0.5.
        // make() reads entries 0 to 3 and 12 by index, so their order must stay.
        key.values = {base.x - tip.x, base.y - tip.y, x - ix, y - iy, red, green, blue, alpha, white_alpha, width,
                      cairo_get_miter_limit(context), cairo_get_tolerance(context), dash_offset};
        std::copy(dash, dash + dashes, key.dash.begin());
        key.dashes = dashes;
        key.cap = int(cairo_get_line_cap(context));
        key.join = int(cairo_get_line_join(context));
        key.antialias = int(cairo_get_antialias(context));

        auto found = stamps_.find(key);
        if (found == stamps_.end()) {
            // A head seen once is drawn directly; the second time it gets a stamp.
            if (stamps_.size() >= limit) stamps_.clear();
            // The empty picture only marks the head as seen. Clearing a full map first means heads
            // met before must be seen twice again.
            stamps_.emplace(key, Stamp::Picture{});
            return false;
        }
        if (!found->second.surface) found->second = make(context, kind, key, white_alpha);
        // The stamp has its tip at half plus the fraction, so placing it at ix - half puts the tip
        // back at x: for 10.25 that is 10 - half + half + 0.25.
        Stamp::paint(context, found->second, int(ix) - half, int(iy) - half);
        return true;
    }

private:
    // Everything that can change the head's pixels. A setting that affects drawing but is missing
    // here, or from the comparison, would let different heads share one stamp.
    struct Key {
        int kind = 0;
        std::array<double, 13> values{};
        std::array<double, 8> dash{};
        int dashes = 0, cap = 0, join = 0, antialias = 0;
        bool operator<(const Key& o) const {
            return std::tie(kind, values, dash, dashes, cap, join, antialias) <
                   std::tie(o.kind, o.values, o.dash, o.dashes, o.cap, o.join, o.antialias);
        }
    };
    // The head's reach and the widest pen a stamp is made for, with a pixel to spare.
    static constexpr int half = int(LineStyle::arrow_reach) + 8 + 2;
    static constexpr std::size_t limit = 256;

    // Draws the head with a new context, which starts with cairo's defaults, so each pen setting
    // is copied over. The tip sits near the middle of the square because the head may point in any
    // direction.
    static Stamp::Picture make(cairo_t* context, ArrowKind kind, const Key& key, double white_alpha) {
        auto picture = Stamp::canvas(2 * half, 2 * half);
        cairo_t* cr = cairo_create(picture.get());
        cairo_set_line_width(cr, cairo_get_line_width(context));
        cairo_set_line_cap(cr, cairo_get_line_cap(context));
        cairo_set_line_join(cr, cairo_get_line_join(context));
        cairo_set_miter_limit(cr, cairo_get_miter_limit(context));
        cairo_set_tolerance(cr, cairo_get_tolerance(context));
        cairo_set_antialias(cr, cairo_get_antialias(context));
        cairo_set_dash(cr, key.dash.data(), key.dashes, key.values[12]);
        cairo_set_source(cr, cairo_get_source(context));
        const LinePoint tip{half + key.values[2], half + key.values[3]};
        arrow_path(cr, kind, tip, LinePoint{tip.x + key.values[0], tip.y + key.values[1]}, white_alpha);
        cairo_destroy(cr);
        // The head points one way from its tip: most of the square stays empty.
        return Stamp::finish(std::move(picture));
    }

    std::map<Key, Stamp::Picture> stamps_;
};

} // namespace

// The cache belongs to the thread, so it needs no lock. Whenever it declines, the head is drawn
// directly.
void LineStyle::draw_arrow(cairo_t* context, ArrowKind kind, LinePoint tip, LinePoint base, double white_alpha) {
    static thread_local ArrowStamps stamps;
    if (!stamps.paint(context, kind, tip, base, white_alpha)) arrow_path(context, kind, tip, base, white_alpha);
}

void LineStyle::draw_path(cairo_t* context, Node& node, double white_alpha) {
    auto* line = dynamic_cast<Line*>(&node);
    if (!line || line->get_points().empty()) return;
    const auto& points = line->get_points();
    const Rect box = node.get_draw_box();
    // The line starts at the upper-left corner of the draw box; the points hold only what follows.
    const LinePoint start{box.x, box.y};
    cairo_move_to(context, start.x, start.y);
    std::size_t i = 0;
    if (node.get_kind() == NodeKind::curve) {
        // A curve of 7 points gives two Bezier segments, and the point left over is joined by a
        // straight line.
        for (; i + 3 <= points.size(); i += 3) {
            const LinePoint a = clamped(points[i]), b = clamped(points[i + 1]), c = clamped(points[i + 2]);
            cairo_curve_to(context, a.x, a.y, b.x, b.y, c.x, c.y);
        }
    }
    for (; i < points.size(); ++i) {
        const LinePoint p = clamped(points[i]);
        cairo_line_to(context, p.x, p.y);
    }
    cairo_stroke(context);

    cairo_pattern_t* colour = cairo_get_source(context);
    cairo_pattern_reference(colour);
    // The heads come after the line, so a hollow head's white covers the stretch of line beneath
    // it. The nearest point serves as base, which on a curve is a control point, so the head
    // follows the tangent.
    draw_arrow(context, line->get_arrow_begin(), start, clamped(points.front()), white_alpha);
    cairo_set_source(context, colour);
    cairo_pattern_destroy(colour);
    const LinePoint end = clamped(points.back());
    // A line with a single point has no earlier one, so the start serves as the base of its end
    // head.
    const LinePoint before = points.size() == 1 ? start : clamped(points[points.size() - 2]);
    draw_arrow(context, line->get_arrow_end(), end, before, white_alpha);
}

void LineStyle::draw_normal(cairo_t* context, Node& node) {
    apply_pen(context);
    draw_path(context, node, opacity_factor());
}

void LineStyle::draw_hover(cairo_t* context, Node& node) {
    // A width of 7 is still within what ArrowStamps accepts, and the dashes are reset so that the
    // halo is unbroken.
    cairo_set_line_width(context, 7);
    cairo_set_source_rgba(context, 1, 0, 0, 1);
    LineDash::reset(context);
    draw_path(context, node, 1);
}

void LineStyle::draw_focus(cairo_t* context, Node& node) {
    auto* line = dynamic_cast<Line*>(&node);
    if (!line) return;
    apply_pen(context, false);
    const Rect box = node.get_draw_box();
    const auto handle = [&](LinePoint p) {
        // Seven pixels from p - 3 centre the square on the pixel at p. The colour is set for each
        // handle because the fill leaves the source white.
        cairo_rectangle(context, p.x - 3, p.y - 3, 7, 7);
        ModelHelper::set_color(context, get_line_color());
        cairo_stroke_preserve(context);
        cairo_set_source_rgba(context, 1, 1, 1, 1);
        cairo_fill(context);
    };
    handle(LinePoint{box.x, box.y});
    for (const auto& p : line->get_points()) handle(clamped(p));
    handle(LinePoint{box.x + box.width, box.y + box.height});
}

} // namespace Tavrin::Model
