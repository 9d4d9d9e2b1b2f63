#pragma once

// The small node kinds: a note (a coloured sheet with wrapped markup), a text (one outlined
// caption in a large font), an image (a picture stretched to the box) and a layer (a translucent
// area with a name tab, behind the other nodes).

#include "application/Objects/Model/Nodes/Node.hpp"

#include <glibmm/refptr.h>

#include <memory>

typedef struct _cairo_surface cairo_surface_t;
namespace Gdk { class Pixbuf; }

namespace Tavrin::Model {

class Note : public Node {
public:
    // Yellow, with the text "Note".
    Note();

    std::string_view type_name() const override { return "TavrinModelNote"; }
    const PropertyTable& property_table() const override;

    // The box filled, and the text wrapped and cut with an ellipsis inside the padding. Text that
    // is no valid markup shows as it is.
    void draw_content(cairo_t* context, double pointer_x, double pointer_y) override;

    // Pango markup.
    const std::string& get_text() const { return text_; }
    void set_text(const std::string& v) { update(text_, v, "text"); }

private:
    cairo_text_extents_t set_caption_font(cairo_t* context, const std::string& caption) const;

    std::string text_;
};

class Text : public Node {
public:
    // "Text" at 50 points.
    Text();

    std::string_view type_name() const override { return "TavrinModelText"; }
    const PropertyTable& property_table() const override;

    // The box is 120 x 60.
    void initialize(CanvasHost* canvas, double x, double y) override;
    // The text's glyph outlines, filled and stroked, their ink centred in the box. A font size
    // below 1 draws nothing.
    void draw_content(cairo_t* context, double pointer_x, double pointer_y) override;
    // A caption wider or taller than the box reaches past it, centred.
    bool reaches_into(const Rect& area) const override;

    const std::string& get_text() const { return text_; }
    void set_text(const std::string& v) { update(text_, v, "text"); }

private:
    cairo_text_extents_t set_caption_font(cairo_t* context, const std::string& caption) const;

    std::string text_;
};

class Layer : public Node {
public:
    // Translucent green, z-index 10.
    Layer();

    std::string_view type_name() const override { return "TavrinModelLayer"; }

    // The translucent area, then the name on an opaque tab in its upper-left corner.
    void draw_content(cairo_t* context, double pointer_x, double pointer_y) override;
    // The tab is as wide as the name, however narrow the area.
    bool reaches_into(const Rect& area) const override;
};

class Image : public Node {
public:
    // Pictures larger than this are not read.
    static constexpr std::size_t max_file_size = 50u * 1024 * 1024;

    Image();
    // An image node that loads `path` once placed on a canvas.
    static std::shared_ptr<Image> new_with_file(const std::string& path);

    std::string_view type_name() const override { return "TavrinModelImage"; }
    const PropertyTable& property_table() const override;

    // 150 x 150 without a file name; otherwise the picture is read in the background.
    void initialize(CanvasHost* canvas, double x, double y) override;

    const std::string& get_filename() const { return filename_; }
    // Stores the name, always notifies, and reads the picture in the background; the main loop
    // never waits for the file.
    void set_filename(const std::string& name);
    // Names the file the picture now shown was stored in, without reading it again.
    void set_stored_filename(const std::string& name);
    const Glib::RefPtr<Gdk::Pixbuf>& get_pixbuf() const { return pixbuf_; }
    // Always notifies; a picture still being read for an earlier name is dropped.
    void set_pixbuf(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf);

    // Reads `path` unless the node has no file name; the picture replaces the current one only
    // when it was read. Waits for the disk: never on the main loop. Throws Tavrin::Error.
    void load_image(const std::string& path);
    // The picture of a regular file of at most max_file_size bytes; anything else (a folder, a
    // FIFO, a device, a larger file, no picture) throws Tavrin::Error without waiting on it.
    static Glib::RefPtr<Gdk::Pixbuf> read_picture(const std::string& path);

    // Whether a background read is under way.
    bool is_loading() const { return loading_ > 0; }
    // After each background read, on the main loop (whether or not it gave a picture).
    sigc::signal<void()>& signal_picture_read() { return signal_picture_read_; }

    // The picture stretched to the box, at alpha opacity / 100.
    void draw_content(cairo_t* context, double pointer_x, double pointer_y) override;

    // The box takes the picture's pixel size.
    void reset();
    // Writes the picture in an image format ("png"); nothing without one. Throws Tavrin::Error.
    void save_image(const std::string& path, const std::string& type) const;

private:
    // The name read in the background: a relative one inside the model's folder (through the
    // canvas), never beside the program; none is read without a canvas that places it.
    void load_in_background(const std::string& name, const char* failure_format);

    std::string filename_;
    Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
    // The picture as last drawn, kept until the picture or the box's size changes.
    struct Scaled {
        const void* source = nullptr;
        int width = 0;
        int height = 0;
        std::shared_ptr<cairo_surface_t> surface;
    };
    Scaled scaled_;
    unsigned generation_ = 0; // the read whose result is still wanted
    int loading_ = 0;
    sigc::signal<void()> signal_picture_read_;
};

} // namespace Tavrin::Model
