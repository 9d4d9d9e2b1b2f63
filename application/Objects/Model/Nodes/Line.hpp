#pragma once

// Connectors: straight lines, polylines bent by added points and Bezier curves, each with an arrow
// head at either end. The start point is the node's (left, top); the points follow in canvas
// coordinates. A relation also names the entities and fields it connects.

#include "application/Objects/Model/Nodes/Node.hpp"

namespace Tavrin::Model {

class Line : public Node {
public:
    Line();

    std::string_view type_name() const override { return "TavrinModelLine"; }
    const PropertyTable& property_table() const override;

    // The node's own placement, then the kind's first points (none for a relation).
    void initialize(CanvasHost* canvas, double x, double y) override;
    // A hit within 4 pixels of a segment (of a curve's control points only).
    bool is_contain_pointer(double x, double y) const override;
    // The start point and every point lie inside the rectangle.
    bool is_landed_bounds(double x1, double y1, double x2, double y2) const override;
    // `move` over the start point or any point, else `unknown`.
    SizeDirection get_size_direction(double x, double y) const override;
    // whole: everything moves; otherwise the point under the pointer's previous position follows.
    void move(double x, double y, double dx, double dy, bool whole) override;
    // Lines are reshaped by their points, never resized.
    void resize(SizeDirection direction, double dx, double dy) override;
    // The start point, every point and the arrow heads around them.
    Rect get_ink_bounds() const override;
    // A line is all drawn by its style.
    bool draws_content() const override { return false; }
    bool get_painted_bounds(Rect& bounds) const override {
        bounds = get_ink_bounds();
        return true;
    }

    nlohmann::ordered_json save() const override;
    void load(const nlohmann::ordered_json& object) override;

    void append_point(double x, double y);
    // Splits the segment under (x, y): its midpoint (a curve: 30 pixels left of the segment's end)
    // becomes a new point before the segment's end. Nothing when no segment is hit.
    void insert_point(double x, double y);
    const std::vector<LinePoint>& get_points() const { return points_; }

    // The "points" member: each point "%.0f,%.0f", separated by single spaces.
    std::string points_text() const;
    // Reads "points"; pieces are "x,y" with whole numbers, and a number that cannot be read is 0.
    static std::vector<LinePoint> parse_points(const std::string& text);

    ArrowKind get_arrow_begin() const { return arrow_begin_; }
    void set_arrow_begin(ArrowKind v) { update(arrow_begin_, v, "arrow-begin"); }
    ArrowKind get_arrow_end() const { return arrow_end_; }
    void set_arrow_end(ArrowKind v) { update(arrow_end_, v, "arrow-end"); }

protected:
    // The end point's index of the first segment the point hits, or -1.
    int hit_segment(double x, double y) const;

private:
    std::vector<LinePoint> points_;
    // get_ink_bounds as of a revision: a frame asks for every line's, twice or more.
    mutable Rect ink_;
    mutable std::uint64_t ink_revision_ = 0;
    ArrowKind arrow_begin_ = ArrowKind::open;
    ArrowKind arrow_end_ = ArrowKind::open;
};

class Relation : public Line {
public:
    // Crow's-feet at both ends.
    Relation();

    std::string_view type_name() const override { return "TavrinModelRelation"; }
    const PropertyTable& property_table() const override;

    const std::string& get_schema() const { return schema_; }
    void set_schema(const std::string& v) { update(schema_, v, "schema"); }
    const std::string& get_field_source() const { return field_source_; }
    void set_field_source(const std::string& v) { update(field_source_, v, "field-source"); }
    const std::string& get_field_target() const { return field_target_; }
    void set_field_target(const std::string& v) { update(field_target_, v, "field-target"); }
    const std::string& get_entity_source() const { return entity_source_; }
    void set_entity_source(const std::string& v) { update(entity_source_, v, "entity-source"); }
    const std::string& get_entity_target() const { return entity_target_; }
    void set_entity_target(const std::string& v) { update(entity_target_, v, "entity-target"); }

private:
    std::string schema_;
    std::string field_source_;
    std::string field_target_;
    std::string entity_source_;
    std::string entity_target_;
};

} // namespace Tavrin::Model
