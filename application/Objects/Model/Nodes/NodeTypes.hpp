#pragma once

// The vocabulary the diagram's nodes, canvas and inspectors share: node kinds, selection states,
// stacking commands, resize handles, arrow heads, notations and the point record of lines. Kind
// values and arrow values are stored in model files.

#include <string>

namespace Tavrin::Model {

// Values outside 1..20 are kept as given and treated like `unknown`.
enum class NodeKind : int {
    unknown = 0,
    table = 1,
    view = 2,
    relation = 3,
    note = 4,
    image = 5,
    layer = 6,
    text = 7,
    horizontal = 8,
    vertical = 9,
    curve = 10,
    rectangle = 11,
    ellipse = 12,
    user = 13,
    database = 14,
    server = 15,
    cloud = 16,
    desktop = 17,
    mobile = 18,
    trigger = 19,
    bubble = 20,
};
inline constexpr int node_kind_count = 21;

// Flags; the canvas writes whole values (1, 6, 14) or single bits.
enum class NodeMode : int {
    none = 1,
    hovered = 2,
    focused = 4,
    editable = 8,
    droppable = 16,
};
constexpr NodeMode operator|(NodeMode a, NodeMode b) { return NodeMode(int(a) | int(b)); }
constexpr NodeMode operator&(NodeMode a, NodeMode b) { return NodeMode(int(a) & int(b)); }
constexpr NodeMode operator~(NodeMode a) { return NodeMode(~int(a)); }
constexpr bool has_mode(NodeMode mode, NodeMode bit) { return (int(mode) & int(bit)) != 0; }

enum class NodeZOrder : int { top = 0, up = 1, ground = 2, down = 3, bottom = 4 };

enum class SizeDirection : int {
    unknown = 0,
    top_left = 1,
    top = 2,
    top_right = 3,
    right = 4,
    bottom_right = 5,
    bottom = 6,
    bottom_left = 7,
    left = 8,
    move = 9,
};

enum class ArrowKind : int {
    open = 0,
    solid = 1,
    solid_filled = 2,
    diamond = 3,
    diamond_filled = 4,
    oval = 5,
    oval_filled = 6,
    zero_one = 7,
    one_one = 8,
    zero_many = 9,
    one_many = 10,
};

enum class Notation : int { crowfoot = 0, idef1x = 1, uml = 2 };

// A point of a line in canvas pixels.
struct LinePoint {
    double x = 0;
    double y = 0;
    bool operator==(const LinePoint&) const = default;
    // "%.0f,%.0f": whole pixels, no spaces, independent of the locale.
    std::string to_string() const;
};

// The kind's nick ("table", "rectangle", "unknown" for values outside 1..20).
std::string kind_to_string(NodeKind kind);
// The kind's icon and pending-creation cursor: "tavrin-model-<nick>", "tavrin-model-diagram" for
// values outside 1..20.
std::string factory_cursor(NodeKind kind);

// The nicks of the other enumerations ("top-left", "zero-many", "crowfoot"); "" outside the range.
std::string to_string(NodeZOrder order);
std::string to_string(SizeDirection direction);
std::string to_string(ArrowKind arrow);
std::string to_string(Notation notation);

// Translated labels of the inspectors' choices; "" for values outside the enumeration.
std::string get_enum_notation_name(int value);
std::string get_enum_arrow_name(int value);

// The "zindex" a stacking command gives a node: "top" 99, "ground" 50, "bottom" 0; "up" and
// "down" step by one and stop at the ends of the 32-bit range instead of wrapping.
int stacked_zindex(int zindex, NodeZOrder order);

} // namespace Tavrin::Model
