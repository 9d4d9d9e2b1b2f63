/*
 * Gives the boxes and lines on the canvas their shared base: placement, hit testing, resizing,
 * JSON form and change tracking. Property notifications and style changes move a node's revision
 * numbers on, and caches elsewhere compare these numbers to see whether they are out of date.
 * Painting is handed to the node's style, while two free functions work on whole node lists: one
 * draws them, the other measures them. The canvas is a plain pointer set by initialize and cleared
 * by detach_canvas.
 */
#include "application/Objects/Model/Nodes/Node.hpp"

#include "application/Objects/Model/CanvasHost.hpp"
#include "application/Objects/Model/DrawLimits.hpp"
#include "application/Objects/Model/Nodes/Line.hpp"
#include "application/Objects/Model/Styles/Stamp.hpp"
#include "application/Objects/Model/Styles/Style.hpp"
#include "core/Contracts/Serialization/IJsonSerializer.hpp"

#include <cairo.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace Tavrin::Model {

using Json = nlohmann::ordered_json;
namespace Serial = Verdane::Contracts::Serialization;

namespace {

std::atomic<int> next_id{1};
// One counter serves all nodes, so a revision drawn from it is not handed out twice, even to
// different nodes. It starts at 1, which leaves 0 free to mean that nothing is cached.
std::atomic<std::uint64_t> next_revision{1};

// Within the handle tolerance of q.
bool near(double p, double q) { return q - 4 <= p && p <= q + 4; }
// Strictly between the corner zones of lo and hi.
bool between(double p, double lo, double hi) { return lo + 4 < p && p < hi - 4; }

} // namespace

Node::Node() : Node(std::make_shared<Style>()) {}

// content_revision_ is initialized from revision_, so revision_ has to stay declared before it in
// the class.
Node::Node(std::shared_ptr<Style> style)
    : revision_(next_revision.fetch_add(1)), content_revision_(revision_), id_(next_id.fetch_add(1)),
      style_(std::move(style)) {
    signal_notify().connect([this](const std::string& name) {
        revision_ = next_revision.fetch_add(1);
        // Moving, restacking or changing the mode leaves the content as it is. With both numbers
        // at 8, a "left" notification can take revision_ to 9 and leave content_revision_ at 8,
        // while "width" raises both.
        if (name != "left" && name != "top" && name != "mode" && name != "zindex") content_revision_ = revision_;
    });
    watch_style();
}

// The style is shared and may outlive the node, and its handler holds a bare pointer to this node.
Node::~Node() { style_watch_.disconnect(); }

void Node::watch_style() {
    // Drops the previous style's handler first; otherwise a replaced style would go on touching
    // this node.
    style_watch_.disconnect();
    style_watch_ = style_->signal_notify().connect([this](const std::string&) { touch(); });
}

void Node::touch() {
    revision_ = next_revision.fetch_add(1);
    content_revision_ = revision_;
}

// Reading yields the class name and writing does nothing, so loading the properties leaves the
// style alone; Node::load hands it its JSON object separately.
PropertyInfo Node::object_property(std::string name, std::string class_name) {
    return PropertyInfo{std::move(name), PropertyKind::String,
                        [class_name](const PropertyObject&) { return PropertyValue(class_name); },
                        [](PropertyObject&, const PropertyValue&) {}};
}

const PropertyTable& Node::property_table() const {
    static const PropertyTable table{
        property("id", &Node::get_id, &Node::set_id),
        object_property("style", "TavrinModelStyle"),
        property("kind", &Node::get_kind, &Node::set_kind),
        property("mode", &Node::get_mode, &Node::set_mode),
        property("name", &Node::get_name, &Node::set_name),
        property("comment", &Node::get_comment, &Node::set_comment),
        property("zindex", &Node::get_zindex, &Node::set_zindex),
        property("left", &Node::get_left, &Node::set_left),
        property("top", &Node::get_top, &Node::set_top),
        property("width", &Node::get_width, &Node::set_width),
        property("height", &Node::get_height, &Node::set_height),
        property("folded", &Node::get_folded, &Node::set_folded),
        property("loaded", &Node::get_loaded, &Node::set_loaded),
    };
    return table;
}

void Node::set_style(std::shared_ptr<Style> style) {
    // Refusing null keeps style_ usable without checks in the methods that dereference it.
    if (!style || style == style_) return;
    style_ = std::move(style);
    watch_style();
    notify("style");
}

void Node::initialize(CanvasHost* canvas, double x, double y) {
    canvas_ = canvas;
    style_->initialize(canvas);
    set_left(x);
    set_top(y);
    set_width(200);
    set_height(230);
}

void Node::detach_canvas() {
    canvas_ = nullptr;
    style_->detach_canvas();
}

bool Node::is_contain_pointer(double x, double y) const {
    return left_ <= x && x <= left_ + width_ && top_ <= y && y <= top_ + height_;
}

bool Node::is_landed_bounds(double x1, double y1, double x2, double y2) const {
    return x1 <= left_ && x2 >= left_ + width_ && y1 <= top_ && y2 >= top_ + height_;
}

// Corners are tested before sides, and sides leave out the corner zones. With left at 100 and the
// pointer on the top edge, x = 104 is still the corner and x = 105 the side. On a box 8 wide or
// less no top or bottom side is left, and where corner zones overlap the earlier test wins.
SizeDirection Node::get_size_direction(double x, double y) const {
    const double r = left_ + width_, b = top_ + height_;
    if (near(x, left_) && near(y, top_)) return SizeDirection::top_left;
    if (near(x, r) && near(y, top_)) return SizeDirection::top_right;
    if (near(x, r) && near(y, b)) return SizeDirection::bottom_right;
    if (near(x, left_) && near(y, b)) return SizeDirection::bottom_left;
    if (between(x, left_, r) && near(y, top_)) return SizeDirection::top;
    if (near(x, r) && between(y, top_, b)) return SizeDirection::right;
    if (between(x, left_, r) && near(y, b)) return SizeDirection::bottom;
    if (near(x, left_) && between(y, top_, b)) return SizeDirection::left;
    return SizeDirection::unknown;
}

void Node::move(double, double, double dx, double dy, bool) {
    set_left(left_ + dx);
    set_top(top_ + dy);
}

void Node::resize(SizeDirection direction, double dx, double dy) {
    using D = SizeDirection;
    switch (direction) {
    case D::top_right:
    case D::right:
    case D::bottom_right:
    case D::bottom:
        set_width(width_ + dx);
        break;
    case D::top_left:
    case D::top:
    case D::bottom_left:
    case D::left:
        // Left and width change by opposite amounts, so the right edge stays put: left 100 and
        // width 200 with dx 10 become 110 and 190, still ending at 300. Top and height work the
        // same way below.
        set_left(left_ + dx);
        set_width(width_ - dx);
        break;
    default:
        // Must return here, because the default case of the second switch would move the top edge.
        return;
    }
    switch (direction) {
    case D::right:
    case D::bottom_right:
    case D::bottom:
    case D::bottom_left:
        set_height(height_ + dy);
        break;
    default:
        set_top(top_ + dy);
        set_height(height_ - dy);
        break;
    }
}

Json Node::save() const {
    Json out = Json::object();
    // ordered_json stores its members in a vector, so reserving spares moving them as it grows.
    // property_table is virtual, so the rows of derived classes are counted too.
    out.get_ref<Json::object_t&>().reserve(property_table().size() + 2); // and a kind's own members
    Serial::serialize_properties(out, *this);
    out["style"] = style_->save(); // replaces the class text in place
    return out;
}

void Node::load(const Json& object) {
    if (!object.is_object()) return;
    Serial::deserialize_properties(object, *this);
    const auto style = object.find("style");
    // Loads into the existing style object, so the handler set by watch_style stays connected.
    // Without a "style" object the current style is kept.
    if (style != object.end() && style->is_object()) style_->load(*style);
}

void Node::redraw() {
    // Moves the revisions on even if no property changed, so that caches keyed on them are
    // renewed.
    touch();
    if (canvas_) canvas_->queue_redraw();
}

void Node::draw(cairo_t* context, double pointer_x, double pointer_y) {
    style_->draw(context, *this, pointer_x, pointer_y);
}

void Node::draw_content(cairo_t*, double, double) {}

Rect Node::get_draw_box() const {
    using DrawLimits::coordinate;
    return Rect{coordinate(left_), coordinate(top_), coordinate(width_), coordinate(height_)};
}

Rect Node::get_ink_bounds() const {
    Rect box = get_draw_box();
    // A negative size means the box extends left or up from its origin. An x of 100 with width -30
    // becomes 70 with width 30, the same area with a positive size.
    if (box.width < 0) {
        box.x += box.width;
        box.width = -box.width;
    }
    if (box.height < 0) {
        box.y += box.height;
        box.height = -box.height;
    }
    // The hover outline lies (line width + 5) / 2 out and is 5 wide; handles reach 4 out.
    const double grow = DrawLimits::line_width(style_->get_line_width()) / 2.0 + 8;
    // With a line width of 2, the outline's centre lies 3.5 out and its outer edge 6 out, inside a
    // margin of 9.
    return Rect{box.x - grow, box.y - grow, box.width + 2 * grow, box.height + 2 * grow};
}

// Editable nodes are drawn in a second pass, over the others and without the visibility test.
// Within a pass the list order decides, later nodes covering earlier ones.
void draw_all(cairo_t* context, const NodeList& nodes, double pointer_x, double pointer_y) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(context, &x1, &y1, &x2, &y2);
    // Empty or non-finite clip extents turn the visibility test off, so every node in the first
    // pass is drawn.
    const bool bounded = std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2) && x2 > x1 &&
                         y2 > y1;
    const Rect clip{x1, y1, x2 - x1, y2 - y1};
    // Needs a name to live until both passes are done; an unnamed temporary would be destroyed at
    // once.
    const Stamp::FrameClip frame(context);
    const auto visible = [&](const Node& node) {
        return !bounded || node.get_ink_bounds().intersects(clip) || node.reaches_into(clip);
    };
    for (const auto& node : nodes) {
        if (node && !has_mode(node->get_mode(), NodeMode::editable) && visible(*node))
            node->draw(context, pointer_x, pointer_y);
    }
    for (const auto& node : nodes) {
        if (node && has_mode(node->get_mode(), NodeMode::editable)) node->draw(context, pointer_x, pointer_y);
    }
}

Rect document_rectangle(const NodeList& nodes) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
    const auto take = [&](double x, double y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    };
    for (const auto& node : nodes) {
        if (!node) continue;
        const Rect box = node->get_draw_box();
        take(box.x, box.y);
        // A line's extent comes from its points, not its width and height, which initialize sets
        // to 200 by 230 for any node. A line from (10, 10) to (210, 10) therefore measures 200 by
        // 0.
        if (const auto* line = dynamic_cast<const Line*>(node.get())) {
            for (const auto& p : line->get_points()) take(DrawLimits::coordinate(p.x), DrawLimits::coordinate(p.y));
        } else {
            take(box.x + box.width, box.y + box.height);
        }
    }
    // The infinities are still in place only when no node was measured, as with an empty list or
    // one holding only nulls.
    if (x0 > x1) return Rect{};
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

} // namespace Tavrin::Model
