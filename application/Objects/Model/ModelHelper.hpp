#pragma once

// The colour setter every node drawing goes through, the line height of a text layout and the
// labels of the inspectors' choices.

#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _GdkPixbuf GdkPixbuf;

namespace Gtk { class Window; }

namespace Tavrin::Model {

struct Color;
class Diagram;

class ModelHelper {
public:
    // The context's source becomes the colour; `factor` (opacity / 100 in node drawings) multiplies
    // its alpha. Channels outside 0..1 and a factor that is no number are brought into range, so no
    // stored colour can put the context into an error state.
    static void set_color(cairo_t* context, const Color& color, std::optional<double> factor = std::nullopt);
    // The height in whole pixels of the layout's first line; the layout's own height without lines.
    static double get_line_height(PangoLayout* layout);

    // The text, with bytes that are no UTF-8 replaced, as Pango and cairo accept it.
    static std::string valid_text(const std::string& text);
    // The labels of the inspectors' choices: an arrow kind and a notation by value ("" outside).
    static std::string enum_line_edge_style(int value);
    static std::string enum_notation_type(int value);

    // A premultiplied ARGB copy of a picture that cairo paints; null for none or no memory.
    static std::shared_ptr<cairo_surface_t> surface_from_pixbuf(GdkPixbuf* pixbuf);

    // The file dialogs of a model: "Open file" and "Save file" in the connection's "Models"
    // folder, "Export model" in Documents. A dismissed dialog calls done(false); otherwise the
    // diagram's command runs and calls it.
    static void load_model_from_file(Gtk::Window& parent, Diagram& diagram, std::function<void(bool ok)> done = {});
    static void save_model_to_file(Gtk::Window& parent, Diagram& diagram, std::function<void(bool ok)> done = {});
    static void export_model_to_file(Gtk::Window& parent, Diagram& diagram, std::function<void(bool ok)> done = {});
};

} // namespace Tavrin::Model
