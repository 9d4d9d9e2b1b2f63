#pragma once

// The designer's side of copy and paste on the display's clipboard: a node list as a value only
// this process reads, pictures and text to and from other programs. A paste takes the first of
// node list, picture and text that the clipboard offers and reads it in the background.

#include <glib-object.h>
#include <glibmm/refptr.h>

#include <string>

namespace Gdk { class Pixbuf; }

namespace Tavrin::Model {

class Canvas;

class ModelClipboard {
public:
    // The boxed type of a copied node list ("TavrinModelNodeList").
    static GType node_list_type();

    // The canvas's selected nodes (possibly none), as live nodes: what happens to them before the
    // paste is what gets pasted.
    static void copy_nodes(Canvas& canvas);
    static void copy_image(const Glib::RefPtr<Gdk::Pixbuf>& image);
    static void copy_text(const std::string& text);
    // Whether the clipboard offers a node list, a picture or text.
    static bool node_pasteable();
    // Starts one read and returns; the content goes to the canvas's paste_nodes, paste_image or
    // paste_text if the canvas is still there. A failed read is a warning in the log.
    static void paste(Canvas& canvas, bool flag);
};

} // namespace Tavrin::Model
