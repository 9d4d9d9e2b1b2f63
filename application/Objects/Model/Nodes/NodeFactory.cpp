/*
 * Turns a kind into a new node of the class that handles it, and stamps the kind on the result.
 * Several kinds share one class: three become a Line and ten become a Shape, which later reads the
 * kind to choose its size and figure.
 */
#include "application/Objects/Model/Nodes/Entity.hpp"
#include "application/Objects/Model/Nodes/Line.hpp"
#include "application/Objects/Model/Nodes/Shape.hpp"
#include "application/Objects/Model/Nodes/Simple.hpp"

namespace Tavrin::Model {

NodePtr factory_model(NodeKind kind) {
    NodePtr node;
    switch (kind) {
    case NodeKind::table: node = std::make_shared<Table>(); break;
    case NodeKind::view: node = std::make_shared<View>(); break;
    case NodeKind::relation: node = std::make_shared<Relation>(); break;
    case NodeKind::note: node = std::make_shared<Note>(); break;
    case NodeKind::image: node = std::make_shared<Image>(); break;
    case NodeKind::layer: node = std::make_shared<Layer>(); break;
    case NodeKind::text: node = std::make_shared<Text>(); break;
    case NodeKind::horizontal:
    case NodeKind::vertical:
    case NodeKind::curve: node = std::make_shared<Line>(); break;
    case NodeKind::rectangle:
    case NodeKind::ellipse:
    case NodeKind::user:
    case NodeKind::database:
    case NodeKind::server:
    case NodeKind::cloud:
    case NodeKind::desktop:
    case NodeKind::mobile:
    case NodeKind::trigger:
    case NodeKind::bubble: node = std::make_shared<Shape>(); break;
    default: node = std::make_shared<Node>(); break;
    }
    // Set for every branch and before the caller's initialize, where Shape::initialize looks at
    // it. A value such as 42 gives a plain Node that still carries 42.
    node->set_kind(kind);
    return node;
}

} // namespace Tavrin::Model
