#pragma once

// What a diagram node needs of the canvas it is placed on. The canvas widget implements it; tests
// implement it over a cairo image surface, so nodes and styles work without a display.

#include <glibmm/refptr.h>

#include <string>

typedef struct _cairo cairo_t;
namespace Pango { class Context; }
namespace Gdk { class Pixbuf; }

namespace Tavrin::Model {

class CanvasHost {
public:
    virtual ~CanvasHost() = default;

    // The context every style makes its text layout in.
    virtual Glib::RefPtr<Pango::Context> get_pango_context() const = 0;
    // The diagram's canvas always is; a canvas that picks columns for a query is not.
    virtual bool is_designer() const { return true; }
    // Asks for a redraw of the whole canvas.
    virtual void queue_redraw() {}
    // The allocated size of the canvas widget.
    virtual int get_canvas_width() const { return 0; }
    virtual int get_canvas_height() const { return 0; }
    // A square icon of the theme; null when there is none.
    virtual Glib::RefPtr<Gdk::Pixbuf> get_icon(const std::string& name, int size) const;
    // The path of a file a node names: an absolute name as it is; a relative one inside the open
    // model's folder, or empty when there is none or the name would leave it.
    virtual std::string resolve_file(const std::string& name) const;
    // Paints the canvas's background over a rectangle, as a PDF export lays it under the nodes;
    // nothing by default.
    virtual void draw_background(cairo_t* context, double x, double y, double width, double height) const;
};

} // namespace Tavrin::Model
