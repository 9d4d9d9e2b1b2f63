#pragma once

// Decorative figures: a rectangle, an ellipse and eight pictograms, chosen by the node's kind and
// scaled with its box.

#include "application/Objects/Model/Nodes/Node.hpp"

namespace Tavrin::Model {

class Shape : public Node {
public:
    // No frame, a transparent fill and a 2-pixel outline.
    Shape();

    std::string_view type_name() const override { return "TavrinModelShape"; }

    // The kind's own box: 100 x 100, 60 x 100 for the upright pictograms, 100 x 60 for a cloud,
    // 100 x 90 for a desktop.
    void initialize(CanvasHost* canvas, double x, double y) override;
    // The kind's figure in fixed fractions of the box; a box of width or height 0 draws none.
    void draw_content(cairo_t* context, double pointer_x, double pointer_y) override;
};

} // namespace Tavrin::Model
