/*
 * Copies nodes, pictures and text to the desktop clipboard and pastes them into a canvas. Nodes
 * travel as a boxed type registered here, pictures as a pixbuf and text as a string. A paste looks
 * at the formats on offer, starts one asynchronous read for the first kind that fits, and the
 * read's callback hands the value to the canvas. The canvas may be gone by then, so a request
 * carries a weak token in place of a pointer.
 */
#include "application/Objects/Model/ModelClipboard.hpp"

#include "application/Objects/Model/Canvas.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include <gdk/gdk.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdkmm/pixbuf.h>

#include <memory>

namespace Tavrin::Model {

using Verdane::Foundation::LoggingService;

namespace {

// Copying it copies the list of shared pointers, so a copy refers to the same node objects.
struct CopiedNodes {
    NodeList nodes;
};

// The last copy of each kind, kept until the next one.
struct Kept {
    std::string text;
    Glib::RefPtr<Gdk::Pixbuf> image;
    NodeList nodes;
};
Kept& kept() {
    static Kept k;
    return k;
}

// Null when there is no display, which callers must test. The clipboard belongs to the display and
// is not released here.
GdkClipboard* clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? gdk_display_get_clipboard(display) : nullptr;
}

// What the clipboard can be read as: its own types and those its formats convert to.
GdkContentFormats* readable_formats(GdkClipboard* board) {
    // The union call takes over the reference it is given, while the clipboard lends its formats,
    // hence the extra ref. The caller owns the result and must unref it. Plain text from another
    // program, for example, becomes readable as a string this way.
    return gdk_content_formats_union_deserialize_gtypes(gdk_content_formats_ref(gdk_clipboard_get_formats(board)));
}

struct PasteRequest {
    std::weak_ptr<Canvas*> canvas;
    bool flag;
};

// The token is let go on return, so the pointer is for use at once within the same callback and
// must not be stored.
Canvas* still_there(const PasteRequest& request) {
    auto alive = request.canvas.lock();
    return alive ? *alive : nullptr;
}

// Takes ownership of the error and frees it; a null error is logged with an empty message.
void read_failed(GError* error) {
    LoggingService::warning("", "Read clipboard fail: %s", std::string(error ? error->message : ""));
    if (error) g_error_free(error);
}

void value_read(GObject* source, GAsyncResult* result, gpointer data) {
    // Owned from the first line on, so the request is freed on each way out, including the early
    // returns.
    std::unique_ptr<PasteRequest> request(static_cast<PasteRequest*>(data));
    GError* error = nullptr;
    const GValue* value = gdk_clipboard_read_value_finish(GDK_CLIPBOARD(source), result, &error);
    if (!value) return read_failed(error);
    Canvas* canvas = still_there(*request);
    if (!canvas) return;
    if (G_VALUE_HOLDS(value, ModelClipboard::node_list_type())) {
        if (auto* copied = static_cast<CopiedNodes*>(g_value_get_boxed(value)))
            canvas->paste_nodes(copied->nodes, request->flag);
    } else if (G_VALUE_HOLDS(value, GDK_TYPE_PIXBUF)) {
        // The value stays the clipboard's property. The wrapper therefore takes a reference of its
        // own, and nothing is freed here.
        if (auto* pixbuf = static_cast<GdkPixbuf*>(g_value_get_object(value)))
            canvas->paste_image(Glib::wrap(pixbuf, true), request->flag);
    }
}

void text_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PasteRequest> request(static_cast<PasteRequest*>(data));
    GError* error = nullptr;
    char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &error);
    if (!text) {
        // No text and no error means there was nothing to paste, which is not worth a warning.
        if (error) read_failed(error);
        return;
    }
    const std::string copy = text;
    g_free(text);
    if (Canvas* canvas = still_there(*request)) canvas->paste_text(copy, request->flag);
}

} // namespace

GType ModelClipboard::node_list_type() {
    // A type name can be registered just once in a process, which the static local ensures. The
    // two functions let GLib copy and free the list as C++ objects, keeping the nodes' reference
    // counts right.
    static const GType type = g_boxed_type_register_static(
        "TavrinModelNodeList",
        [](gpointer boxed) -> gpointer { return new CopiedNodes(*static_cast<CopiedNodes*>(boxed)); },
        [](gpointer boxed) { delete static_cast<CopiedNodes*>(boxed); });
    return type;
}

void ModelClipboard::copy_nodes(Canvas& canvas) {
    kept().nodes = canvas.get_node_focused();
    GdkClipboard* board = clipboard();
    if (!board) return;
    // The provider makes its own boxed copy, so this local may go at the end of the function.
    CopiedNodes copied{kept().nodes};
    GdkContentProvider* provider = gdk_content_provider_new_typed(node_list_type(), &copied);
    gdk_clipboard_set_content(board, provider);
    // The clipboard holds its own reference to the provider; this gives back the one from its
    // creation.
    g_object_unref(provider);
}

void ModelClipboard::copy_image(const Glib::RefPtr<Gdk::Pixbuf>& image) {
    if (!image) return;
    kept().image = image;
    GdkClipboard* board = clipboard();
    if (!board) return;
    GdkContentProvider* provider = gdk_content_provider_new_typed(GDK_TYPE_PIXBUF, image->gobj());
    gdk_clipboard_set_content(board, provider);
    g_object_unref(provider);
}

void ModelClipboard::copy_text(const std::string& text) {
    kept().text = text;
    if (GdkClipboard* board = clipboard()) gdk_clipboard_set_text(board, text.c_str());
}

// Looks at the offered types without reading any data, so it answers at once, but a later paste
// can still fail. The three types are those that paste() handles.
bool ModelClipboard::node_pasteable() {
    GdkClipboard* board = clipboard();
    if (!board) return false;
    GdkContentFormats* formats = readable_formats(board);
    const bool pasteable = gdk_content_formats_contain_gtype(formats, node_list_type()) ||
                           gdk_content_formats_contain_gtype(formats, GDK_TYPE_PIXBUF) ||
                           gdk_content_formats_contain_gtype(formats, G_TYPE_STRING);
    gdk_content_formats_unref(formats);
    return pasteable;
}

void ModelClipboard::paste(Canvas& canvas, bool flag) {
    GdkClipboard* board = clipboard();
    if (!board) return;
    GdkContentFormats* formats = readable_formats(board);
    // Ownership passes to the callback of the read that is started. The last branch starts none
    // and has to delete the request itself.
    auto* request = new PasteRequest{canvas.alive_token(), flag};
    // From the richest kind to the plainest: when nodes and text are both on offer the nodes are
    // pasted, and a picture goes before text.
    if (gdk_content_formats_contain_gtype(formats, node_list_type()))
        gdk_clipboard_read_value_async(board, node_list_type(), G_PRIORITY_DEFAULT, nullptr,
                                       Helpers::guarded<value_read>, request);
    else if (gdk_content_formats_contain_gtype(formats, GDK_TYPE_PIXBUF))
        gdk_clipboard_read_value_async(board, GDK_TYPE_PIXBUF, G_PRIORITY_DEFAULT, nullptr,
                                       Helpers::guarded<value_read>, request);
    else if (gdk_content_formats_contain_gtype(formats, G_TYPE_STRING))
        gdk_clipboard_read_text_async(board, nullptr, Helpers::guarded<text_read>, request);
    else
        delete request;
    gdk_content_formats_unref(formats);
}

} // namespace Tavrin::Model
