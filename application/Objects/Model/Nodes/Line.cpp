/*
 * Keeps a connector as a start point, held in the node's left and top, plus a list of further
 * points, and answers hits, moves, bounds and saving from the two together. Hit testing finds the
 * segment under a position; the same index tells where a new point goes when that segment is
 * split. The list is not a property, so code that changes it calls touch itself, or the ink bounds
 * cached by revision would go stale. The kind must be set before initialize, which chooses the
 * first points from it.
 */
#include "application/Objects/Model/Nodes/Line.hpp"

#include "application/Objects/Model/DrawLimits.hpp"
#include "application/Objects/Model/Styles/Style.hpp"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Tavrin::Model {

using Json = nlohmann::ordered_json;

namespace {

constexpr double tolerance = 4;

// Tests a square rather than a circle: with a tolerance of 4, an offset of (4, 4) still counts,
// although it is about 5.7 away.
bool close_to(const LinePoint& p, double x, double y) {
    return std::fabs(p.x - x) <= tolerance && std::fabs(p.y - y) <= tolerance;
}

// A whole number at `text`, saturated to the int range; 0 when none is there. Moves `text` past it.
int read_whole(const char*& text) {
    char* end = nullptr;
    // strtoll stops at the long long limits by itself, so even an overlong number reaches the
    // clamp with its sign intact. 3000000000 comes out as 2147483647.
    const long long value = std::strtoll(text, &end, 10);
    if (end == text) return 0;
    text = end;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

} // namespace

Line::Line() : Node(std::make_shared<LineStyle>()) {}

const PropertyTable& Line::property_table() const {
    // Built once, on the first call. The base table is called by its class name, since a plain
    // call would come back to this method.
    static const PropertyTable table{Node::property_table(),
                                     {
                                         property("arrow-begin", &Line::get_arrow_begin, &Line::set_arrow_begin),
                                         property("arrow-end", &Line::get_arrow_end, &Line::set_arrow_end),
                                     }};
    return table;
}

void Line::initialize(CanvasHost* canvas, double x, double y) {
    // Places the start point before the kind adds its points. They are appended, so a second call
    // on the same line would add them again.
    Node::initialize(canvas, x, y);
    switch (get_kind()) {
    case NodeKind::horizontal:
        append_point(x + 200, y);
        break;
    case NodeKind::vertical:
        append_point(x, y + 200);
        break;
    case NodeKind::curve:
        append_point(x + 60, y + 60);
        append_point(x + 120, y + 120);
        append_point(x + 200, y + 200);
        break;
    default:
        break;
    }
}

// Segment i runs from the point before it, or from the start point when i is 0, to points_[i]. The
// first hit wins, so where segments cross the earlier one is returned. A line without points hits
// nothing.
int Line::hit_segment(double x, double y) const {
    const bool curve = get_kind() == NodeKind::curve;
    LinePoint from{get_left(), get_top()};
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const LinePoint& to = points_[i];
        const double lo_x = std::min(from.x, to.x) - tolerance, hi_x = std::max(from.x, to.x) + tolerance;
        bool hit = false;
        if (from.y == to.y && from.x != to.x) {
            hit = from.y - tolerance <= y && y <= from.y + tolerance && lo_x <= x && x <= hi_x;
        } else if (from.x == to.x) {
            // Two points in the same place also end up here and hit as a square reaching 4 pixels
            // to each side.
            hit = from.x - tolerance <= x && x <= from.x + tolerance && std::min(from.y, to.y) - tolerance <= y &&
                  y <= std::max(from.y, to.y) + tolerance;
        } else if (curve) {
            hit = close_to(from, x, y) || close_to(to, x, y);
        } else if (lo_x <= x && x <= hi_x) {
            // A band on one side of the segment only, as the drawing's hit area always was.
            const double theta = std::atan2(to.y - from.y, to.x - from.x);
            // Turns the pointer's offset into the segment's own frame, so v is the signed distance
            // from the line through it. For a segment from (0, 0) to (100, 100), a pointer at (52,
            // 48) gives about -2.83 and hits; (48, 52) gives +2.83 and does not.
            const double v = (y - from.y) * std::cos(theta) - (x - from.x) * std::sin(theta);
            // A press exactly on the segment may compute as a hair above 0.
            hit = -tolerance <= v && v <= 1e-9;
        }
        if (hit) return static_cast<int>(i);
        from = to;
    }
    return -1;
}

bool Line::is_contain_pointer(double x, double y) const { return hit_segment(x, y) >= 0; }

// Positions on the edges count as inside. Without further points the start point decides alone,
// because all_of holds for an empty list.
bool Line::is_landed_bounds(double x1, double y1, double x2, double y2) const {
    const auto inside = [&](double x, double y) { return x1 <= x && x <= x2 && y1 <= y && y <= y2; };
    if (!inside(get_left(), get_top())) return false;
    return std::all_of(points_.begin(), points_.end(), [&](const LinePoint& p) { return inside(p.x, p.y); });
}

SizeDirection Line::get_size_direction(double x, double y) const {
    if (close_to(LinePoint{get_left(), get_top()}, x, y)) return SizeDirection::move;
    for (const auto& p : points_) {
        if (close_to(p, x, y)) return SizeDirection::move;
    }
    return SizeDirection::unknown;
}

void Line::move(double x, double y, double dx, double dy, bool whole) {
    if (whole) {
        set_left(get_left() + dx);
        set_top(get_top() + dy);
        for (auto& p : points_) {
            p.x += dx;
            p.y += dy;
        }
        touch();
        return;
    }
    // The point is looked up where the pointer was before this step: a pointer now at (110, 55)
    // after a step of (10, 5) searches around (100, 50). The match is then set to the pointer
    // itself, not shifted by the step. Only the first match moves, the start point before the
    // list, so points lying on top of each other can be pulled apart.
    const double px = x - dx, py = y - dy;
    if (close_to(LinePoint{get_left(), get_top()}, px, py)) {
        set_left(x);
        set_top(y);
        return;
    }
    for (auto& p : points_) {
        if (close_to(p, px, py)) {
            p = LinePoint{x, y};
            touch();
            return;
        }
    }
}

void Line::resize(SizeDirection, double, double) {}

Rect Line::get_ink_bounds() const {
    // Node revisions start at 1, so 0 marks bounds that were not computed yet.
    if (ink_revision_ == get_revision() && ink_revision_ != 0) return ink_;
    const Rect box = get_draw_box();
    double x0 = box.x, y0 = box.y, x1 = box.x, y1 = box.y;
    const auto take = [&](double x, double y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    };
    // The points go through the same DrawLimits call as the draw box, so both are compared in the
    // same terms.
    for (const auto& p : points_) take(DrawLimits::coordinate(p.x), DrawLimits::coordinate(p.y));
    take(box.x + box.width, box.y + box.height); // the focus handle at the box's corner
    // Arrow heads, the 7-pixel hover halo and the handles around every point.
    const double grow = LineStyle::arrow_reach + std::max(DrawLimits::line_width(get_style().get_line_width()), 7);
    ink_ = Rect{x0 - grow, y0 - grow, x1 - x0 + 2 * grow, y1 - y0 + 2 * grow};
    ink_revision_ = get_revision();
    return ink_;
}

void Line::append_point(double x, double y) {
    points_.push_back(LinePoint{x, y});
    touch();
}

void Line::insert_point(double x, double y) {
    const int hit = hit_segment(x, y);
    if (hit < 0) return;
    const LinePoint& end = points_[static_cast<std::size_t>(hit)];
    // The start is a copy because segment 0 begins at the node's own position, which is not in the
    // list.
    const LinePoint start = hit == 0 ? LinePoint{get_left(), get_top()} : points_[static_cast<std::size_t>(hit - 1)];
    const LinePoint added = get_kind() == NodeKind::curve ? LinePoint{end.x - 30, end.y}
                                                          : LinePoint{(start.x + end.x) / 2, (start.y + end.y) / 2};
    // The new point is computed before this call, since inserting can reallocate the list and
    // leave the reference to the end dangling. Splitting (0, 0) to (200, 0) puts (100, 0) at index
    // 0, and the old end moves to index 1. On a curve, an end at (200, 200) gives (170, 200).
    points_.insert(points_.begin() + hit, added);
    touch();
}

std::string Line::points_text() const {
    std::string text;
    for (const auto& p : points_) {
        if (!text.empty()) text += ' ';
        text += p.to_string();
    }
    return text;
}

std::vector<LinePoint> Line::parse_points(const std::string& text) {
    std::vector<LinePoint> points;
    std::size_t start = 0;
    // start may equal the size after a trailing space; substr then returns an empty piece, which
    // is skipped like those between doubled spaces.
    while (start <= text.size()) {
        const std::size_t space = text.find(' ', start);
        const std::string piece = text.substr(start, space == std::string::npos ? std::string::npos : space - start);
        // g_strstrip trims in place and returns the pointer it was given, so the result can go to
        // g_free.
        gchar* trimmed = g_strstrip(g_strdup(piece.c_str()));
        if (*trimmed) {
            const char* at = trimmed;
            LinePoint p;
            p.x = read_whole(at);
            // The comma is searched from the beginning of the piece, so text left over after the
            // first number is passed over: "12.7,5" reads as (12, 5). Without a comma, y keeps the
            // default of LinePoint.
            if (const char* comma = std::strchr(trimmed, ',')) {
                at = comma + 1;
                p.y = read_whole(at);
            }
            points.push_back(p);
        }
        g_free(trimmed);
        if (space == std::string::npos) break;
        start = space + 1;
    }
    return points;
}

Json Line::save() const {
    Json out = Node::save();
    out["points"] = points_text();
    return out;
}

void Line::load(const Json& object) {
    Node::load(object);
    if (!object.is_object()) return;
    const auto member = object.find("points");
    if (member == object.end() || !member->is_string()) return;
    gchar* trimmed = g_strstrip(g_strdup(member->get_ref<const std::string&>().c_str()));
    const bool empty = *trimmed == '\0';
    g_free(trimmed);
    // Missing, non-string or blank "points" keep the points the line already has; other text
    // replaces the whole list.
    if (!empty) points_ = parse_points(member->get<std::string>());
    touch();
}

// With this kind Line::initialize adds no points, so a new relation has only its start point until
// some are appended or loaded.
Relation::Relation() {
    set_kind(NodeKind::relation);
    set_arrow_begin(ArrowKind::zero_many);
    set_arrow_end(ArrowKind::zero_many);
}

const PropertyTable& Relation::property_table() const {
    static const PropertyTable table{Line::property_table(),
                                     {
                                         property("schema", &Relation::get_schema, &Relation::set_schema),
                                         property("field-source", &Relation::get_field_source, &Relation::set_field_source),
                                         property("field-target", &Relation::get_field_target, &Relation::set_field_target),
                                         property("entity-source", &Relation::get_entity_source,
                                                  &Relation::set_entity_source),
                                         property("entity-target", &Relation::get_entity_target,
                                                  &Relation::set_entity_target),
                                     }};
    return table;
}

} // namespace Tavrin::Model
