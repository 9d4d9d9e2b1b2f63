#include "application/Objects/Model/Nodes/Shape.hpp"

#include "application/Objects/Model/Styles/Style.hpp"

namespace Tavrin::Model {

Shape::Shape() : Node(std::make_shared<NoneStyle>()) {
    get_style().set_line_width(2);
    get_style().set_fill_color(Color{0, 0, 0, 0});
}

void Shape::initialize(CanvasHost* canvas, double x, double y) {
    Node::initialize(canvas, x, y);
    set_width(100);
    set_height(100);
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

} // namespace Tavrin::Model
