// Lines and relations: first points per kind, what a press hits, adding and dragging points, and
// the "points" text as written and read.
#include "application/Objects/Model/Nodes/Line.hpp"
#include "tests/application/Objects/Model/TestCanvas.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Tavrin::Model;
using Json = nlohmann::ordered_json;
using Tavrin::TestSupport::TestCanvas;

namespace {

// The line is built without initialize, so it holds only the points given here and none of the
// first points of its kind. Its start is kept as left and top and is not part of the point list.
std::shared_ptr<Line> line_of(NodeKind kind, LinePoint start, std::vector<LinePoint> points) {
    auto line = std::static_pointer_cast<Line>(factory_model(kind));
    line->set_left(start.x);
    line->set_top(start.y);
    for (const auto& p : points) line->append_point(p.x, p.y);
    return line;
}

} // namespace

TEST(ModelLine, FirstPointsAndHeadsPerKind) {
    struct Case {
        NodeKind kind;
        std::vector<LinePoint> points;
        ArrowKind heads;
    };
    // From the start (100, 100), a straight line ends 200 units along its axis, a curve gets
    // points at offsets of 60, 120 and 200 on both axes, and a relation gets no point at all.
    const Case cases[] = {
        {NodeKind::horizontal, {{300, 100}}, ArrowKind::open},
        {NodeKind::vertical, {{100, 300}}, ArrowKind::open},
        {NodeKind::curve, {{160, 160}, {220, 220}, {300, 300}}, ArrowKind::open},
        {NodeKind::relation, {}, ArrowKind::zero_many},
    };
    TestCanvas canvas;
    for (const auto& c : cases) {
        SCOPED_TRACE(kind_to_string(c.kind));
        auto line = std::static_pointer_cast<Line>(factory_model(c.kind));
        line->initialize(&canvas, 100, 100);
        EXPECT_EQ(line->get_points(), c.points);
        EXPECT_EQ(line->get_arrow_begin(), c.heads);
        EXPECT_EQ(line->get_arrow_end(), c.heads);
    }
}

TEST(ModelLine, PressesHitSegmentsWithinFourPixels) {
    struct Case {
        const char* what;
        NodeKind kind;
        LinePoint start;
        std::vector<LinePoint> points;
        double x, y;
        bool hit;
    };
    const NodeKind h = NodeKind::horizontal, c = NodeKind::curve;
    // Four pixels still hit and five do not, beside a segment and past its ends alike: x = 304
    // hits a line that ends at 300, and 305 misses. The upright cases use the horizontal kind on
    // purpose, since the direction comes from the points and not from the kind. The press at (105,
    // 105) lies on the slanted line's extension and still misses.
    const Case cases[] = {
        {"horizontal, on", h, {100, 100}, {{300, 100}}, 200, 104, true},
        {"horizontal, below", h, {100, 100}, {{300, 100}}, 200, 105, false},
        {"horizontal, past the end", h, {100, 100}, {{300, 100}}, 304, 100, true},
        {"horizontal, further past", h, {100, 100}, {{300, 100}}, 305, 100, false},
        {"vertical", h, {100, 100}, {{100, 300}}, 96, 200, true},
        {"vertical, beside", h, {100, 100}, {{100, 300}}, 95, 200, false},
        {"vertical, above", h, {100, 100}, {{100, 300}}, 100, 95, false},
        {"second segment", h, {0, 0}, {{100, 0}, {100, 100}}, 102, 50, true},
        // Slanted: a band on one side only (v from -4 to 0).
        {"slanted, on", h, {0, 0}, {{100, 100}}, 50, 50, true},
        {"slanted, band side", h, {0, 0}, {{100, 100}}, 52, 50, true},
        {"slanted, other side", h, {0, 0}, {{100, 100}}, 50, 52, false},
        {"slanted, beyond the band", h, {0, 0}, {{100, 100}}, 56, 50, false},
        {"slanted, outside the x range", h, {0, 0}, {{100, 100}}, 105, 105, false},
        // Curves: only the control points are targets, never the straight line between them.
        {"curve, at a control point", c, {0, 0}, {{60, 60}, {120, 120}, {200, 200}}, 63, 57, true},
        {"curve, between control points", c, {0, 0}, {{60, 60}, {120, 120}, {200, 200}}, 30, 30, false},
        {"curve, horizontal part", c, {0, 0}, {{60, 0}}, 30, 2, true},
        {"no points", h, {0, 0}, {}, 0, 0, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(line_of(k.kind, k.start, k.points)->is_contain_pointer(k.x, k.y), k.hit);
    }
}

TEST(ModelLine, InsertPointSplitsTheSegmentUnderThePress) {
    struct Case {
        const char* what;
        NodeKind kind;
        std::vector<LinePoint> points;
        double x, y;
        std::vector<LinePoint> expected;
    };
    const NodeKind h = NodeKind::horizontal, c = NodeKind::curve;
    // A straight segment gets its new point at its middle, not at the press: 150 between 100 and
    // 300 gives 200. On a curve the new point takes the middle x but the end's y, so (160, 160) to
    // (220, 220) gives (190, 220). A press that hits nothing leaves the points as they were.
    const Case cases[] = {
        {"straight", h, {{300, 100}}, 150, 101, {{200, 100}, {300, 100}}},
        {"nowhere", h, {{300, 100}}, 150, 150, {{300, 100}}},
        {"second segment", h, {{300, 100}, {300, 300}}, 299, 250, {{300, 100}, {300, 200}, {300, 300}}},
        {"curve: left of the segment's end", c, {{160, 160}, {220, 220}, {300, 300}}, 219, 221,
         {{160, 160}, {190, 220}, {220, 220}, {300, 300}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        auto line = line_of(k.kind, {100, 100}, k.points);
        line->insert_point(k.x, k.y);
        EXPECT_EQ(line->get_points(), k.expected);
    }
}

TEST(ModelLine, DraggingMovesOnlyThePointUnderThePointer) {
    auto line = line_of(NodeKind::vertical, {100, 100}, {{100, 300}});
    EXPECT_EQ(line->get_size_direction(100, 300), SizeDirection::move);
    // The handle has some tolerance around its point, while the middle of the line, tested next,
    // is no handle.
    EXPECT_EQ(line->get_size_direction(98, 103), SizeDirection::move);
    EXPECT_EQ(line->get_size_direction(100, 200), SizeDirection::unknown);
    // The end handle, dragged from (100, 300) to (130, 320).
    line->move(130, 320, 30, 20, false);
    // move gets the new position and the step, and finds the handle at the position before the
    // step: (130 - 30, 320 - 20) = (100, 300), the end point. The start must stay where it was.
    EXPECT_EQ(line->get_points(), (std::vector<LinePoint>{{130, 320}}));
    EXPECT_EQ(line->get_left(), 100);
    EXPECT_EQ(line->get_top(), 100);
    // The start handle.
    line->move(90, 95, -10, -5, false);
    // The previous position was (90 + 10, 95 + 5) = (100, 100), which is the start, so left and
    // top change and the point list does not.
    EXPECT_EQ(line->get_left(), 90);
    EXPECT_EQ(line->get_top(), 95);
    // Nothing under the previous position.
    line->move(500, 500, 1, 1, false);
    EXPECT_EQ(line->get_points(), (std::vector<LinePoint>{{130, 320}}));
    // The whole line.
    line->move(0, 0, 10, 10, true);
    // With the last argument true the position is ignored and the step goes to the start and each
    // point: 90 + 10 = 100, and (130, 320) becomes (140, 330).
    EXPECT_EQ(line->get_left(), 100);
    EXPECT_EQ(line->get_points(), (std::vector<LinePoint>{{140, 330}}));
    line->resize(SizeDirection::bottom_right, 50, 50); // lines are never resized
    EXPECT_EQ(line->get_width(), 0);
    // The start is now (100, 105) and the point (140, 330). Touching the edge counts as inside,
    // but a right edge of 139 leaves the point out, and then the whole line is out.
    EXPECT_TRUE(line->is_landed_bounds(90, 100, 140, 330));
    EXPECT_FALSE(line->is_landed_bounds(90, 100, 139, 330));
}

TEST(ModelLine, PointsTexts) {
    struct Case {
        std::vector<LinePoint> points;
        const char* text;
    };
    // Writing rounds to the nearest whole number, away from zero for -3.6, so fractions are lost
    // in the file.
    const Case written[] = {
        {{{300, 100}, {300, 300}}, "300,100 300,300"},
        {{{10.6, 20.4}}, "11,20"},
        {{{-3.6, 0}}, "-4,0"},
        {{}, ""},
    };
    for (const auto& c : written) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(line_of(NodeKind::relation, {0, 0}, c.points)->points_text(), c.text);
    }
    // Reading cuts where writing rounds: "10.6" is read as 10. Repeated spaces are skipped, a
    // missing second number is 0, and numbers too large are held at the limits of a 32-bit
    // integer.
    const Case read[] = {
        {{{300, 100}, {300, 300}}, "300,100 300,300"},
        {{{1, 2}, {3, 4}}, "  1,2   3,4 "},
        {{{10, 20}}, "10.6,20"}, // whole numbers: each is read up to its first other character
        {{{0, 5}}, "x,5"},       // a number that cannot be read is 0; the other one still counts
        {{{3, 0}}, "3,y"},
        {{{7, 0}}, "7"},
        {{{2147483647, -2147483648.0}}, "99999999999,-99999999999"},
        {{}, "   "},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Line::parse_points(c.text), c.points);
    }
}

TEST(ModelLine, LoadingKeepsTheFirstPointsWhenTheFileHasNone) {
    TestCanvas canvas;
    struct Case {
        Json points;
        std::vector<LinePoint> expected;
    };
    // A horizontal line started at (-1, -1) has its first point at (-1 + 200, -1) = (199, -1).
    // Blank text, a missing key and a value that is not text all keep that point; only readable
    // points replace it.
    const Case cases[] = {
        {"5,6 7,8", {{5, 6}, {7, 8}}},
        {" ", {{199, -1}}},
        {nullptr, {{199, -1}}},
        {42, {{199, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points.dump());
        auto line = std::static_pointer_cast<Line>(factory_model(NodeKind::horizontal));
        line->initialize(&canvas, -1, -1);
        Json object{{"kind", 8}};
        // The null case stands for a file without the key, so nothing is put into the object.
        if (!c.points.is_null()) object["points"] = c.points;
        line->load(object);
        EXPECT_EQ(line->get_points(), c.expected);
    }
}
