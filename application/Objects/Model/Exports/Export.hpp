#pragma once

// Writes a diagram as a PNG picture, an SVG drawing or a one-page PDF, and prints it. The nodes are
// first recorded into a cairo recording surface on the main loop, which owns their text layouts;
// replaying the recording into the file's surface and writing it touches no node, so a large
// diagram is written on a worker while the window goes on.

#include "application/Objects/Model/Nodes/Node.hpp"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _cairo_surface cairo_surface_t;
namespace Gtk { class Window; }

namespace Tavrin::Model {

class CanvasHost;

class Export {
public:
    enum class Format { png, svg, pdf };
    // The format a file name asks for by its suffix, in any case (".PNG" too); none for any other.
    static std::optional<Format> format_of(const std::string& filename);

    // The uniform scale, and the translation applied after it, that fit a document rectangle into
    // a page with a margin on every side, enlarging as well as shrinking; spare space is left at
    // the right or the bottom. An empty rectangle is placed at scale 1.
    struct Placement {
        double scale = 1;
        double dx = 0;
        double dy = 0;
    };
    static Placement fit(const Rect& document, double width, double height, double margin_x, double margin_y);

    // PNG files hold at most this many pixels on a side.
    static constexpr int max_png_side = 32767;
    // US Letter in points, and the PDF page's margin.
    static constexpr double page_width = 612, page_height = 792, page_margin = 36;

    // Records every node now, in the canvas's drawing order with the pointer at (0, 0), so
    // selected nodes keep their handles. Main loop only. The recording writes every format; it is
    // made to write `format` fastest (SVG and PDF, and a printed page, take the nodes in groups).
    Export(const NodeList& nodes, const CanvasHost* canvas, Format format = Format::png);
    ~Export();
    Export(const Export&) = delete;
    Export& operator=(const Export&) = delete;

    // The document rectangle the recording was made for.
    const Rect& get_rectangle() const { return rect_; }

    // Write the file, replacing it; any thread. Throw Tavrin::Error when it cannot be written (the
    // partial file is removed) or, for PNG, when a side would pass max_png_side.
    // w + 20 x h + 20 pixels with a 10-pixel margin; without transparency on the canvas background.
    void to_png(const std::string& filename, bool transparent = true) const;
    // SVG 1.1, w + 20 x h + 20 points with a 10-point margin.
    void to_svg(const std::string& filename) const;
    // One US Letter page: the drawing fitted inside a half-inch margin over the canvas background.
    void to_pdf(const std::string& filename) const;
    // By the file name's suffix; false, writing nothing, for a suffix of none of the three.
    bool to_file(const std::string& filename) const;

    // One printed page of width x height: the drawing fitted inside the margins.
    void draw_page(cairo_t* context, double width, double height, double margin_x, double margin_y) const;
    // Runs the print dialog over the window and prints one page; a failure is logged.
    void to_printer(Gtk::Window& window) const;

    // Records the nodes on the main loop a slice at a time, each slice ending once `slice` has
    // passed, then writes the file on a worker; `done` runs on the main loop with the failure, or
    // null. A suffix of none of the three formats completes at once with an error.
    static void export_async(const NodeList& nodes, const CanvasHost* canvas, const std::string& filename,
                             std::function<void(std::exception_ptr)> done,
                             std::chrono::milliseconds slice = std::chrono::milliseconds(10));

private:
    struct Recorder;
    Export() = default;
    // Drops the recordings, so that a large one is freed on the worker that wrote it.
    void release() {
        recording_.reset();
        background_.reset();
    }

    Rect rect_;
    std::shared_ptr<cairo_surface_t> recording_;
    std::shared_ptr<cairo_surface_t> background_;
};

} // namespace Tavrin::Model
