// Diagram nodes without a display: the factory's classes and first boxes, ids, the resize handles
// and resizes of a box, change notifications, and the shared vocabulary's texts.
#include "application/Objects/Model/Nodes/Entity.hpp"
#include "application/Objects/Model/Nodes/Line.hpp"
#include "application/Objects/Model/Nodes/Shape.hpp"
#include "application/Objects/Model/Nodes/Simple.hpp"
#include "application/Objects/Model/Styles/Style.hpp"
#include "tests/application/Objects/Model/TestCanvas.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>

using namespace Tavrin::Model;
using Tavrin::TestSupport::TestCanvas;

namespace {

// Sets the four bounds through the setters and binds no canvas, so the geometry tests that use it
// depend on these numbers alone.
NodePtr box(double left, double top, double width, double height) {
    auto node = std::make_shared<Node>();
    node->set_left(left);
    node->set_top(top);
    node->set_width(width);
    node->set_height(height);
    return node;
}

} // namespace

// Each row passes through the factory and then initialize. The class, the style and the kind must
// be right straight after construction, while the canvas is still null. The position and the first
// box are checked after initialize.
TEST(ModelNode, FactoryMakesTheKindsClassWithItsStyleAndFirstBox) {
    // The kind is a plain int so that 99 and -1 can stand in the same table as the named kinds.
    // Both must give a plain node with the plain style, not a failure.
    struct Case {
        int kind;
        const char* node_class;
        const char* style_class;
        double width, height;
    };
    const Case cases[] = {
        {0, "TavrinModelNode", "TavrinModelStyle", 200, 230},
        {1, "TavrinModelTable", "TavrinModelRoundStyle", 200, 230},
        {2, "TavrinModelView", "TavrinModelRoundStyle", 200, 230},
        {3, "TavrinModelRelation", "TavrinModelLineStyle", 200, 230},
        {4, "TavrinModelNote", "TavrinModelEditStyle", 200, 230},
        {5, "TavrinModelImage", "TavrinModelNoneStyle", 150, 150},
        {6, "TavrinModelLayer", "TavrinModelStyle", 200, 230},
        {7, "TavrinModelText", "TavrinModelNoneStyle", 120, 60},
        {10, "TavrinModelLine", "TavrinModelLineStyle", 200, 230},
        {11, "TavrinModelShape", "TavrinModelNoneStyle", 100, 100},
        {13, "TavrinModelShape", "TavrinModelNoneStyle", 60, 100},
        {14, "TavrinModelShape", "TavrinModelNoneStyle", 100, 100},
        {16, "TavrinModelShape", "TavrinModelNoneStyle", 100, 60},
        {17, "TavrinModelShape", "TavrinModelNoneStyle", 100, 90},
        {19, "TavrinModelShape", "TavrinModelNoneStyle", 60, 100},
        {99, "TavrinModelNode", "TavrinModelStyle", 200, 230},
        {-1, "TavrinModelNode", "TavrinModelStyle", 200, 230},
    };
    TestCanvas canvas;
    for (const auto& c : cases) {
        // The EXPECT checks don't stop the loop, so the trace tells which kind a failure belongs
        // to.
        SCOPED_TRACE(c.kind);
        auto node = factory_model(NodeKind(c.kind));
        EXPECT_EQ(node->type_name(), c.node_class);
        EXPECT_EQ(node->get_style().type_name(), c.style_class);
        EXPECT_EQ(int(node->get_kind()), c.kind); // kept as given, even out of range
        EXPECT_EQ(node->get_canvas(), nullptr);
        // The caller gives only the position. The size comes from the kind: 13 gives 60 x 100 and
        // 16 gives 100 x 60, although both are the same class.
        node->initialize(&canvas, 30, 40);
        EXPECT_EQ(node->get_canvas(), &canvas);
        EXPECT_EQ(node->get_left(), 30);
        EXPECT_EQ(node->get_top(), 40);
        EXPECT_EQ(node->get_width(), c.width);
        EXPECT_EQ(node->get_height(), c.height);
        EXPECT_GT(node->get_style().get_text_height("Hello world!"), 0); // the style was bound too
    }
}

// Kind 20 still has a name of its own and 21 does not, which pins the upper end of the named
// kinds. Values outside, negative ones too, share the texts of kind 0.
TEST(ModelNode, KindsHaveNicksAndIconNames) {
    struct Case {
        int kind;
        const char* nick;
        const char* cursor;
    };
    const Case cases[] = {
        {0, "unknown", "tavrin-model-diagram"},   {1, "table", "tavrin-model-table"},
        {3, "relation", "tavrin-model-relation"}, {12, "ellipse", "tavrin-model-ellipse"},
        {20, "bubble", "tavrin-model-bubble"},    {21, "unknown", "tavrin-model-diagram"},
        {99, "unknown", "tavrin-model-diagram"},  {-3, "unknown", "tavrin-model-diagram"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(kind_to_string(NodeKind(c.kind)), c.nick);
        EXPECT_EQ(factory_cursor(NodeKind(c.kind)), c.cursor);
    }
    // Enumerators of two words are written with a hyphen in place of the underscore.
    EXPECT_EQ(to_string(SizeDirection::top_left), "top-left");
    EXPECT_EQ(to_string(ArrowKind::zero_many), "zero-many");
    EXPECT_EQ(to_string(Notation::idef1x), "idef1x");
    // An arrow outside the enumeration gives an empty text, where a kind gives "unknown".
    EXPECT_EQ(to_string(ArrowKind(11)), "");
}

// These lookups take a bare int. The last valid index is 2 for notations and 10 for arrows, so 3
// and 11 test the first value past each end.
TEST(ModelNode, InspectorLabelsAreEmptyOutsideTheEnumeration) {
    EXPECT_EQ(get_enum_notation_name(0), "Crow's foot");
    EXPECT_EQ(get_enum_notation_name(2), "UML");
    EXPECT_EQ(get_enum_notation_name(3), "");
    EXPECT_EQ(get_enum_arrow_name(2), "Solid filled with color");
    EXPECT_EQ(get_enum_arrow_name(10), "Minimum one, maximum many");
    EXPECT_EQ(get_enum_arrow_name(11), "");
    EXPECT_EQ(get_enum_arrow_name(-1), "");
}

// One counter serves all the classes, whether a node is made directly or by the factory. The ids
// are compared with each other and not with fixed numbers, because nodes made by other tests in
// the same process advance the counter too.
TEST(ModelNode, EveryConstructionTakesTheNextIdAndLoadingKeepsTheStoredOne) {
    auto a = std::make_shared<Node>();
    auto b = factory_model(NodeKind::table);
    auto c = std::make_shared<Relation>();
    EXPECT_GT(a->get_id(), 0);
    EXPECT_EQ(b->get_id(), a->get_id() + 1);
    EXPECT_EQ(c->get_id(), b->get_id() + 1);
    // A document with nothing but an id is enough for load. It replaces the id of this one node.
    c->load(nlohmann::ordered_json{{"id", 7}});
    EXPECT_EQ(c->get_id(), 7);
    // If the first node got 10, the table has 11 and the relation took 12 before loading made it
    // 7. The shape must then get 13, which is the table's id plus 2.
    EXPECT_EQ(std::make_shared<Shape>()->get_id(), b->get_id() + 2); // the counter went on regardless
}

// A handle reaches less than 5 units to either side of its edge: 4 hits and 5 misses. Near two
// edges at once the corner wins, so (4, 0) is top_left while (5, 0) is only top.
TEST(ModelNode, HandlesUnderThePoint) {
    struct Case {
        double width;
        double x, y;
        SizeDirection expected;
    };
    using D = SizeDirection;
    // In the narrow box x = 3 is 3 away from both vertical edges, so the order of the checks
    // decides. The rows fix it as top_left before top_right, bottom_right before bottom_left, and
    // right before left. At x = 10 only the right edge is near, 4 away.
    const Case cases[] = {
        // A node at (0, 0) of 200 x 230.
        {200, -4, -4, D::top_left},
        {200, -5, 0, D::unknown},
        {200, 100, 4, D::top},
        {200, 100, 5, D::unknown},
        {200, 4, 0, D::top_left},   // the corner square, not the edge
        {200, 5, 0, D::top},
        {200, 204, -4, D::top_right},
        {200, 204, 115, D::right},
        {200, 196, 230, D::bottom_right},
        {200, 100, 226, D::bottom},
        {200, 4, 234, D::bottom_left},
        {200, -4, 115, D::left},
        {200, 100, 100, D::unknown}, // inside is no handle
        {200, 300, 300, D::unknown},
        // 6 pixels wide: both vertical edges are near, and the corners win in their order.
        {6, 3, 0, D::top_left},
        {6, 2, -4, D::top_left},
        {6, 4, 4, D::top_left},
        {6, 10, 0, D::top_right},
        {6, 3, 230, D::bottom_right},
        {6, -2, 230, D::bottom_left},
        {6, 3, 100, D::right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << ": " << c.x << "," << c.y);
        EXPECT_EQ(box(0, 0, c.width, 230)->get_size_direction(c.x, c.y), c.expected);
    }
}

// The deltas are added to the edges that move. A moved left edge adds dx to left and takes it from
// width, while a moved right edge only adds dx to width. The same holds for top and bottom with
// dy.
TEST(ModelNode, ResizeMovesTheEdgesTheHandleNames) {
    struct Case {
        SizeDirection direction;
        double dx, dy;
        double left, top, width, height;
    };
    using D = SizeDirection;
    // The four plain edges act like corners here: left and top give the same result as top_left,
    // right and bottom the same as bottom_right. Dragging left by (10, 3) turns 0, 0, 200, 230
    // into 10, 3, 190, 227. The directions move and unknown change nothing.
    const Case cases[] = {
        {D::left, 10, 3, 10, 3, 190, 227},
        {D::bottom, 10, 3, 0, 0, 210, 233},
        {D::move, 10, 3, 0, 0, 200, 230},
        {D::unknown, 10, 3, 0, 0, 200, 230},
        {D::top_left, 10, 3, 10, 3, 190, 227},
        {D::top, -10, 5, -10, 5, 210, 225},
        {D::top_right, 10, 3, 0, 3, 210, 227},
        {D::right, 10, 3, 0, 0, 210, 233},
        {D::bottom_right, -10, -3, 0, 0, 190, 227},
        {D::bottom_left, 10, 3, 10, 0, 190, 233},
        // A drag across the opposite edge leaves negative sizes for the canvas to turn round.
        {D::right, -250, 0, 0, 0, -50, 230},
        {D::top_left, 210, 240, 210, 240, -10, -10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_string(c.direction));
        // A new box for each row, since resize changes the node and the deltas would otherwise add
        // up.
        auto node = box(0, 0, 200, 230);
        node->resize(c.direction, c.dx, c.dy);
        EXPECT_EQ(node->get_left(), c.left);
        EXPECT_EQ(node->get_top(), c.top);
        EXPECT_EQ(node->get_width(), c.width);
        EXPECT_EQ(node->get_height(), c.height);
    }
}

TEST(ModelNode, ContainsAndLandsWithEdgesIncluded) {
    // The box spans x from 10 to 110 and y from 20 to 70. The points below lie on these edges or
    // just outside them.
    auto node = box(10, 20, 100, 50);
    EXPECT_TRUE(node->is_contain_pointer(10, 20));
    EXPECT_TRUE(node->is_contain_pointer(110, 70));
    EXPECT_FALSE(node->is_contain_pointer(110.5, 70));
    EXPECT_FALSE(node->is_contain_pointer(9.9, 30));
    // The arguments are two corners, not a corner and a size. The node has landed when its whole
    // box lies within them, so moving one side in by a single unit is enough to fail.
    EXPECT_TRUE(node->is_landed_bounds(10, 20, 110, 70));
    EXPECT_FALSE(node->is_landed_bounds(11, 20, 110, 70));
    EXPECT_FALSE(node->is_landed_bounds(10, 20, 110, 69));
    // The node ends at its old place plus the third and fourth arguments: 10 - 5 = 5 and 20 + 5 =
    // 25.
    node->move(0, 0, -5, 5, true);
    EXPECT_EQ(node->get_left(), 5);
    EXPECT_EQ(node->get_top(), 25);
}

// The first group of calls hands each setter the value a new table already has, so this test also
// pins those defaults, such as a zindex of 50.
TEST(ModelNode, SettersNotifyOnlyOnChange) {
    auto node = std::make_shared<Table>();
    std::vector<std::string> seen;
    // Connected after construction, so whatever the constructor sets is not recorded.
    node->signal_notify().connect([&](const std::string& name) { seen.push_back(name); });
    node->set_name("");
    node->set_zindex(50);
    node->set_mode(NodeMode::none);
    node->set_kind(NodeKind::table);
    node->set_schema("");
    // Handing back the same metadata counts as no change, while null further down does count as
    // one.
    node->set_meta(node->get_meta());
    EXPECT_TRUE(seen.empty());
    node->set_name("orders");
    node->set_name("orders");
    node->set_mode(NodeMode::focused | NodeMode::hovered);
    node->set_left(-0.5);
    node->set_schema("shop");
    node->set_meta(nullptr);
    // Six setter calls leave five names, because the second "orders" changes nothing. The names
    // arrive in the order of the calls.
    EXPECT_EQ(seen, (std::vector<std::string>{"name", "mode", "left", "schema", "meta"}));
    // The mode is a set of flags, so focused still reads as set when hovered is set with it.
    EXPECT_TRUE(node->is_focused());

    std::vector<std::string> style_seen;
    // The style has a signal of its own, with its own property names.
    node->get_style().signal_notify().connect([&](const std::string& name) { style_seen.push_back(name); });
    node->get_style().set_fill_color(node->get_style().get_fill_color());
    node->get_style().set_line_dash(LineDash());
    node->get_style().set_font_size(11);
    EXPECT_TRUE(style_seen.empty());
    auto color = node->get_style().get_fill_color();
    color.alpha = 0.5f; // one component differs
    node->get_style().set_fill_color(color);
    node->get_style().set_line_dash(LineDash({1}));
    EXPECT_EQ(style_seen, (std::vector<std::string>{"fill-color", "line-dash"}));
}

// Top, ground and bottom are fixed places: 99, 50 and 0. Up and down are steps of one from the
// current value.
TEST(ModelNode, StackingSaturatesAtTheEndsOfTheRange) {
    struct Case {
        int zindex;
        NodeZOrder order;
        int expected;
    };
    // Neither 99 nor 0 is a limit for the steps: 99 goes up to 100 and 0 goes down to -1. Only the
    // ends of int hold a step back, since going past them would be signed overflow, which C++
    // leaves undefined.
    const Case cases[] = {
        {7, NodeZOrder::top, 99},     {99, NodeZOrder::up, 100},       {0, NodeZOrder::down, -1},
        {7, NodeZOrder::ground, 50},  {7, NodeZOrder::bottom, 0},      {INT_MAX, NodeZOrder::up, INT_MAX},
        {INT_MIN, NodeZOrder::down, INT_MIN}, {INT_MIN, NodeZOrder::up, INT_MIN + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.zindex << " " << to_string(c.order));
        EXPECT_EQ(stacked_zindex(c.zindex, c.order), c.expected);
    }
}

TEST(ModelNode, RedrawReachesTheCanvasOnceBound) {
    TestCanvas canvas;
    auto node = std::make_shared<Note>();
    node->redraw(); // no canvas yet: nothing to ask
    node->initialize(&canvas, 0, 0);
    node->redraw();
    // Exactly one: the call before binding is dropped, not kept for later, and initialize must not
    // ask for a redraw itself, or the count would be 2.
    EXPECT_EQ(canvas.redraws, 1);
}

// No canvas is bound here, so the looks must come from construction alone.
TEST(ModelNode, ConstructorsGiveEachKindItsLook) {
    struct Case {
        int kind;
        const char* fill;
        const char* line;
        const char* dash;
        int line_width;
        int font_size;
        int zindex;
    };
    const Case cases[] = {
        {0, "#3783c064", "#0000ff64", "", 2, 11, 50},
        {1, "#3783c064", "#0000ff64", "", 2, 11, 50},
        {2, "#64b5f61e", "#2554c764", "7,3", 2, 11, 50}, // a dashed light-blue view
        {4, "#ffe86b64", "#0000ff64", "", 2, 11, 50},    // a yellow note
        {6, "#64ea8814", "#0000ff64", "", 2, 11, 10},    // a translucent green layer, behind the rest
        {7, "#3783c064", "#0000ff64", "", 2, 50, 50},
        {12, "#00000000", "#0000ff64", "", 2, 11, 50},   // shapes: a transparent fill
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto node = factory_model(NodeKind(c.kind));
        const Style& style = node->get_style();
        EXPECT_EQ(style.get_fill_color_text(), c.fill);
        EXPECT_EQ(style.get_line_color_text(), c.line);
        EXPECT_EQ(style.get_line_dash_text(), c.dash);
        EXPECT_EQ(style.get_line_width(), c.line_width);
        EXPECT_EQ(style.get_font_size(), c.font_size);
        EXPECT_EQ(node->get_zindex(), c.zindex);
    }
    EXPECT_EQ(std::make_shared<Note>()->get_text(), "Note");
    EXPECT_EQ(std::make_shared<Text>()->get_text(), "Text");
}

// The expected box is worked out from the style's own text measures, so the test holds for
// whatever font is in use.
TEST(ModelNode, SizeToFitMakesRoomForTheTitleAndEveryRow) {
    TestCanvas canvas;
    struct Case {
        int columns;
        int padding;
    };
    // Ten columns keep to one-digit suffixes, so measuring column_0 can stand for the other rows.
    // The last two paddings lie outside the range that the box calculation accepts.
    const Case cases[] = {{0, 5}, {1, 5}, {10, 5}, {3, 0}, {3, INT_MAX}, {3, -40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.columns << " columns, padding " << c.padding);
        auto table = std::make_shared<Table>();
        table->initialize(&canvas, 0, 0);
        table->set_name("orders");
        table->set_schema("shop");
        for (int i = 0; i < c.columns; ++i) table->append_column("column_" + std::to_string(i), "varchar(255)", i == 0, false);
        table->get_style().set_padding(c.padding);
        table->size_to_fit();

        Style& style = table->get_style();
        const double t = style.get_text_height("Hello world!");
        // A padding of INT_MAX counts as 10000 and one of -40 as 0, which keeps the sums below far
        // from overflow.
        const double p = std::clamp(c.padding, 0, 10000); // what a file's padding may make of a box
        // With t = 20 and p = 5, ten columns need 10 * 25 + 5 = 255. A table without columns keeps
        // room for one blank row, 20 + 10 = 30, the same as a table with one column.
        const double rows = c.columns > 0 ? c.columns * (t + p) + p : t + 2 * p;
        EXPECT_EQ(table->get_height(), t + 2 * p + rows);
        // The title is schema and name together, and a row is column name and type together. The
        // wider of the two sets the width, to which four paddings and 16 are added.
        const double widest = std::max<double>(style.get_text_width("shoporders"),
                                               c.columns > 0 ? style.get_text_width("column_0varchar(255)") : 0);
        EXPECT_EQ(table->get_width(), widest + 4 * p + 16);
        ASSERT_EQ(table->get_columns()->size(), static_cast<std::size_t>(c.columns));
    }
    // An entity made on its own gives an empty list, not a null pointer.
    EXPECT_TRUE(std::make_shared<Entity>()->get_columns()->empty());
}
