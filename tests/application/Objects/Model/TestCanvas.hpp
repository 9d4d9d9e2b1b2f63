#pragma once

// A canvas for nodes without a display: text is laid out with the cairo font map, redraws are
// counted.

#include "application/Objects/Model/CanvasHost.hpp"

#include <pango/pangocairo.h>
#include <pangomm/context.h>
#include <gtkmm/init.h>
#include <pangomm/init.h>

namespace Tavrin::TestSupport {

class TestCanvas : public Model::CanvasHost {
public:
    TestCanvas() {
        Pango::init();
        Gtk::init_gtkmm_internals(); // the C++ wrappers of pictures; no display is opened
        context_ = Glib::wrap(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    }
    Glib::RefPtr<Pango::Context> get_pango_context() const override { return context_; }
    void queue_redraw() override { ++redraws; }
    int get_canvas_width() const override { return 800; }
    int get_canvas_height() const override { return 600; }

    int redraws = 0;

private:
    Glib::RefPtr<Pango::Context> context_;
};

} // namespace Tavrin::TestSupport
