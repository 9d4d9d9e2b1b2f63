#pragma once

// An element of a diagram. A model document is one flat list of nodes; the canvas draws,
// hit-tests, moves and resizes them through the operations here without knowing their kind, and
// every node writes and reads itself as one JSON object.

#include "Providers/Contract/PropertyObject.hpp"
#include "application/Objects/Model/Nodes/NodeTypes.hpp"

#include <nlohmann/json_fwd.hpp>
#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;

namespace Tavrin::Model {

class CanvasHost;
class Style;

// A rectangle in canvas units.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
    bool intersects(const Rect& other) const {
        return x <= other.x + other.width && other.x <= x + width && y <= other.y + other.height &&
               other.y <= y + height;
    }
};

class Node : public PropertyObject, public std::enable_shared_from_this<Node> {
public:
    // A plain node with a base style and the next id of the process.
    Node();
    ~Node() override;

    // The registered name of the class.
    virtual std::string_view type_name() const { return "TavrinModelNode"; }
    const PropertyTable& property_table() const override;

    // Places the node on a canvas at (x, y) with its initial size (200 x 230 for a plain node).
    // Stored nodes are placed at (-1, -1) and then loaded.
    virtual void initialize(CanvasHost* canvas, double x, double y);
    // Null until initialize.
    CanvasHost* get_canvas() const { return canvas_; }
    // Forgets the canvas (and the style's), which is going away while the node stays (on the
    // clipboard); the node then asks for no redraw.
    void detach_canvas();

    // Whether the point lies in the node's box, edges included.
    virtual bool is_contain_pointer(double x, double y) const;
    // Whether the node lies wholly inside the rectangle.
    virtual bool is_landed_bounds(double x1, double y1, double x2, double y2) const;
    // The resize handle under the point, if any.
    virtual SizeDirection get_size_direction(double x, double y) const;
    // Moves by (dx, dy); lines also use the pointer and `whole` (false: one point is dragged).
    virtual void move(double x, double y, double dx, double dy, bool whole);
    // Moves the edges the handle names by the pointer's movement; sizes may turn negative while
    // a drag crosses the opposite edge.
    virtual void resize(SizeDirection direction, double dx, double dy);

    // The node as one JSON object: the properties in table order, "style" as the style's object.
    virtual nlohmann::ordered_json save() const;
    // Reads the properties from the members, then the style from an object member "style".
    virtual void load(const nlohmann::ordered_json& object);

    // Asks the canvas to redraw, the node's drawing taken as changed.
    void redraw();
    // A number that changes whenever something the node's drawing depends on may have changed: a
    // property of the node or of its style, a line's points, a picture read, a redraw asked for.
    // Unique in the process, so a new node never takes over an old one's. The canvas repaints only
    // the nodes whose number (or mode, place or stacking) differs from the frame before.
    std::uint64_t get_revision() const { return revision_; }
    // Takes the drawing as changed, for changes that no property tells of.
    void touch();
    // Like get_revision, but a move, a change of mode or of stacking leaves it alone: what the
    // node lays out inside its box (texts) is kept while this stays.
    std::uint64_t get_content_revision() const { return content_revision_; }

    // Draws the node through its style (Style::draw) with the pointer's canvas position; the
    // context's state is restored afterwards (each of the style's steps restores it).
    void draw(cairo_t* context, double pointer_x, double pointer_y);
    // The kind's own drawing between the frame and the handles; the base draws nothing.
    virtual void draw_content(cairo_t* context, double pointer_x, double pointer_y);
    // False for kinds whose draw_content draws nothing: a frame of many lines skips the step.
    virtual bool draws_content() const { return true; }
    // The box as drawings use it: every value within DrawLimits, not-a-number as 0. Width and
    // height keep their sign.
    Rect get_draw_box() const;
    // Where the node's ink may fall, frame, hover outline and handles included.
    virtual Rect get_ink_bounds() const;
    // Where the node's last drawing may have put ink, for a canvas that repaints only what changed;
    // false when that is not known (a text may reach past the box), and a change of the node then
    // repaints the whole view. Only entities and lines, the bulk of a diagram, tell.
    virtual bool get_painted_bounds(Rect& bounds) const {
        bounds = get_ink_bounds();
        return false;
    }
    // Whether a text longer than the box (a column or layer name, a text node's caption) puts ink
    // in the area outside get_ink_bounds; the base has no text.
    virtual bool reaches_into(const Rect&) const { return false; }

    // Declared for the canvas's use; nothing emits them yet.
    sigc::signal<void(double, double)>& signal_moved() { return signal_moved_; }
    sigc::signal<void(double, double)>& signal_resized() { return signal_resized_; }

    int get_id() const { return id_; }
    void set_id(int v) { update(id_, v, "id"); }
    // Lent; never null.
    Style& get_style() const { return *style_; }
    const std::shared_ptr<Style>& get_style_ptr() const { return style_; }
    void set_style(std::shared_ptr<Style> style);
    NodeKind get_kind() const { return kind_; }
    void set_kind(NodeKind v) { update(kind_, v, "kind"); }
    NodeMode get_mode() const { return mode_; }
    void set_mode(NodeMode v) { update(mode_, v, "mode"); }
    bool is_focused() const { return has_mode(mode_, NodeMode::focused); }
    const std::string& get_name() const { return name_; }
    void set_name(const std::string& v) { update(name_, v, "name"); }
    const std::string& get_comment() const { return comment_; }
    void set_comment(const std::string& v) { update(comment_, v, "comment"); }
    int get_zindex() const { return zindex_; }
    void set_zindex(int v) { update(zindex_, v, "zindex"); }
    double get_left() const { return left_; }
    void set_left(double v) { update(left_, v, "left"); }
    double get_top() const { return top_; }
    void set_top(double v) { update(top_, v, "top"); }
    double get_width() const { return width_; }
    void set_width(double v) { update(width_, v, "width"); }
    double get_height() const { return height_; }
    void set_height(double v) { update(height_, v, "height"); }
    bool get_folded() const { return folded_; }
    void set_folded(bool v) { update(folded_, v, "folded"); }
    bool get_loaded() const { return loaded_; }
    void set_loaded(bool v) { update(loaded_, v, "loaded"); }

protected:
    // For subclasses, which choose their style class.
    explicit Node(std::shared_ptr<Style> style);

    // A property whose value is an object the node writes itself (or never reads back): the
    // serializer writes a fixed text naming the class, so one diagram always saves the same
    // bytes, and reading ignores it.
    static PropertyInfo object_property(std::string name, std::string class_name);

private:
    void watch_style();

    CanvasHost* canvas_ = nullptr; // borrowed
    std::uint64_t revision_ = 0;
    std::uint64_t content_revision_ = 0;
    sigc::connection style_watch_;
    int id_;
    std::shared_ptr<Style> style_;
    NodeKind kind_ = NodeKind::unknown;
    NodeMode mode_ = NodeMode::none;
    std::string name_;
    std::string comment_;
    int zindex_ = 50;
    double left_ = 0;
    double top_ = 0;
    double width_ = 0;
    double height_ = 0;
    bool folded_ = false;
    bool loaded_ = false;
    sigc::signal<void(double, double)> signal_moved_;
    sigc::signal<void(double, double)> signal_resized_;
};

using NodePtr = std::shared_ptr<Node>;
using NodeList = std::vector<NodePtr>;

// Draws the nodes in list order, those being edited last so that the editing veil lies under
// them only. Nodes whose ink (texts reaching past their box included) lies wholly outside the
// context's clip are skipped.
void draw_all(cairo_t* context, const NodeList& nodes, double pointer_x, double pointer_y);
// The smallest rectangle holding every node's box, and for lines their start and every point
// instead; (0, 0, 0, 0) without nodes.
Rect document_rectangle(const NodeList& nodes);

// A new node of the class the kind names (a plain node for 0 and values outside 1..20), with its
// "kind" set to the value given. Not yet placed on a canvas.
NodePtr factory_model(NodeKind kind);

} // namespace Tavrin::Model
