/*
 * Builds a list of nodes through the model's factory and derives their values from the kind
 * number, so that a value landing on the wrong node shows. The fields common to all nodes are set
 * first, then restyle shifts the style by the same number, and last a chain of casts adds what the
 * concrete type has of its own. The caller supplies the canvas and the picture's file name.
 */
#pragma once

// A diagram with one node of every kind, each with a style that differs from its class's in every
// member, for round trips of the model document.

#include "application/Objects/Model/Nodes/Entity.hpp"
#include "application/Objects/Model/Nodes/Line.hpp"
#include "application/Objects/Model/Nodes/Simple.hpp"
#include "application/Objects/Model/Styles/Style.hpp"

#include <string>

namespace Tavrin::TestSupport {

// The seed goes into padding and font size alone: kind 3 gets 10 and 23, kind 99 gets 106 and 119.
// The other values are the same for all nodes, with fractional colour channels and dash lengths
// that a rounding writer would change.
inline void restyle(Model::Style& style, int seed) {
    style.set_padding(7 + seed);
    style.set_opacity(50);
    style.set_fill_color(Model::Color{0.1f, 0.2f, 0.3f, 0.29f});
    style.set_line_dash(Model::LineDash({7.6, 3.4}));
    style.set_line_width(3);
    style.set_line_color(Model::Color{1, 0.5f, 0.25f, 0.53f});
    style.set_font_name("DejaVu Serif");
    style.set_font_size(20 + seed);
    style.set_font_color(Model::Color{0, 1, 0, 0.5f});
}

// Every kind from 0 to 20 and one out of range, placed on `canvas`; names carry quotes,
// backslashes, non-ASCII text and a byte that is no UTF-8.
inline Model::NodeList every_kind(Model::CanvasHost* canvas, const std::string& picture) {
    Model::NodeList nodes;
    for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 99}) {
        auto node = Model::factory_model(Model::NodeKind(kind));
        node->initialize(canvas, 10.5 * kind, 0.1 + 0.2 * kind);
        node->set_name("n\"" + std::to_string(kind) + "\\ \xc3\xa9\xe6\x95\xb0 \xff");
        node->set_comment("line one\nline two\t;");
        // Kinds 0 to 4 get a negative z-index, so the sign has to survive as well.
        node->set_zindex(kind - 5);
        node->set_mode(kind % 3 == 0 ? Model::NodeMode(14) : Model::NodeMode::none);
        // A third has no exact binary form, so a width written with too few digits comes back
        // different.
        node->set_width(1.0 / 3 + kind);
        node->set_folded(kind % 2 == 0);
        node->set_loaded(kind % 2 == 1);
        restyle(node->get_style(), kind);
        // The first cast that fits wins, so a type derived from another one in this chain has to
        // stand before it.
        if (auto* table = dynamic_cast<Model::Table*>(node.get())) {
            table->set_schema("shop`s");
            table->append_column("id", "int(11)", true, false);
            table->append_column("na`me", "varchar(40)", false, true);
        } else if (auto* view = dynamic_cast<Model::View*>(node.get())) {
            view->set_schema("shop");
        } else if (auto* relation = dynamic_cast<Model::Relation*>(node.get())) {
            relation->set_schema("shop");
            relation->set_entity_source("orders");
            relation->set_entity_target("customers");
            relation->set_field_source("customer id");
            relation->set_field_target("id");
            relation->append_point(10.6, 20.4);
            relation->append_point(300, 100);
            relation->set_arrow_end(Model::ArrowKind::one_one);
        } else if (auto* line = dynamic_cast<Model::Line*>(node.get())) {
            // Needs a line that already has a point after initialize, since front() of an empty
            // list is undefined.
            line->insert_point(line->get_points().front().x - 1, line->get_points().front().y);
            line->set_arrow_begin(Model::ArrowKind::diamond_filled);
        } else if (auto* note = dynamic_cast<Model::Note*>(node.get())) {
            note->set_text("<b>bold</b> & more");
        } else if (auto* text = dynamic_cast<Model::Text*>(node.get())) {
            text->set_text("Caption");
        } else if (auto* image = dynamic_cast<Model::Image*>(node.get())) {
            image->set_filename(picture);
        }
        nodes.push_back(node);
    }
    return nodes;
}

} // namespace Tavrin::TestSupport
