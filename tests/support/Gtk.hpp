#pragma once

// Helpers for ui tests: GTK and libadwaita set up once per process, and a look at open windows.

#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>
#include <libpanel.h>

#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tavrin::TestSupport {

// Transitions (cross-fades, slides) draw each frame several times over; under Xvfb's software
// rendering that costs tens of milliseconds a frame, which window tests would measure as stalls of
// their own. No test looks at a transition.
inline void disable_animations() {
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
}

inline void init_gtk() {
    static bool done = [] {
        // Accessible names are read back through an accessibility context: with none (the
        // windows' speed setting) every check of a name passes unseen; the test one needs no bus.
        if (g_strcmp0(g_getenv("GTK_A11Y"), "none") == 0) g_setenv("GTK_A11Y", "test", TRUE);
        gtk_init();
        Gtk::init_gtkmm_internals();
        adw_init();
        panel_init();
        disable_animations();
        // Picture loaders are modules loaded on first use, under the dynamic loader's lock, which a
        // thread start on the main loop then waits for: load them now, so window tests measure their
        // own work and not a one-off library load.
        for (const char* type : {"svg", "png"})
            if (GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr)) {
                gdk_pixbuf_loader_close(loader, nullptr);
                g_object_unref(loader);
            }
        return true;
    }();
    (void)done;
}

// The text form of an action's state (g_variant_print), "none" for none; releases `value`.
inline std::string print_state(GVariant* value) {
    if (!value) return "none";
    char* text = g_variant_print(value, FALSE);
    std::string out = text;
    g_free(text);
    g_variant_unref(value);
    return out;
}

// Until `widget` has been drawn `frames` more times: its layout and drawing are done (before a
// screenshot, or before looking for widgets a list makes while it lays out).
inline bool wait_for_frames(GtkWidget* widget, int frames = 2) {
    if (!run_main_loop_until([widget] { return gtk_widget_get_frame_clock(widget) != nullptr; })) return false;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    const gint64 target = gdk_frame_clock_get_frame_counter(clock) + frames;
    return run_main_loop_until([widget, clock, target] {
        if (gdk_frame_clock_get_frame_counter(clock) >= target) return true;
        gtk_widget_queue_draw(widget);
        return false;
    });
}

// A visible toplevel of the given type, or null.
inline GtkWindow* visible_window_of_type(GType type) {
    GList* all = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* l = all; l && !found; l = l->next) {
        auto* w = GTK_WINDOW(l->data);
        if (G_TYPE_CHECK_INSTANCE_TYPE(w, type) && gtk_widget_get_visible(GTK_WIDGET(w))) found = w;
    }
    g_list_free(all);
    return found;
}

// The visible toplevel windows whose C++ object is a T (a window class of ours).
template <class T>
std::vector<T*> visible_windows_of() {
    std::vector<T*> out;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
        if (auto* w = dynamic_cast<T*>(Glib::wrap(GTK_WINDOW(l->data))); w && w->get_visible()) out.push_back(w);
    g_list_free(all);
    return out;
}

// The first button below `root` whose label (mnemonic underscores dropped) is `label`, or null.
inline GtkWidget* find_button(GtkWidget* root, const char* label) {
    if (GTK_IS_BUTTON(root)) {
        const char* l = gtk_button_get_label(GTK_BUTTON(root));
        if (l) {
            std::string plain;
            for (const char* p = l; *p; ++p)
                if (*p != '_') plain += *p;
            if (plain == label) return root;
        }
    }
    for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* b = find_button(c, label)) return b;
    return nullptr;
}

// Answers the visible alert with the button of that label; true once that alert is gone.
inline bool answer_alert(const char* label) {
    auto* d = visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG);
    if (!d) return false;
    GtkWidget* b = find_button(GTK_WIDGET(d), label);
    if (!b) return false;
    // That alert going is the answer; the next question an answer leads to may already show.
    g_object_ref(d);
    g_signal_emit_by_name(b, "clicked");
    const bool gone = run_main_loop_until([d] { return !gtk_widget_get_visible(GTK_WIDGET(d)); });
    g_object_unref(d);
    return gone;
}

// The whole text of a text buffer, hidden characters included.
inline std::string buffer_text(GtkTextBuffer* buffer) {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    char* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    std::string out(text);
    g_free(text);
    return out;
}

// Delivers a key press to the key controllers of `widget` that run in `phase`, in order until one
// handles it, as the toolkit does; returns whether one did (false, with a test failure, without any).
inline bool press_key(GtkWidget* widget, guint keyval, GdkModifierType state = GdkModifierType(0),
                      GtkPropagationPhase phase = GTK_PHASE_CAPTURE) {
    GListModel* controllers = gtk_widget_observe_controllers(widget);
    gboolean handled = FALSE;
    bool found = false;
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !handled; ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller) && gtk_event_controller_get_propagation_phase(controller) == phase) {
            g_signal_emit_by_name(controller, "key-pressed", keyval, 0u, state, &handled);
            found = true;
        }
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    if (!found) ADD_FAILURE() << "no key controller";
    return handled;
}

// The widget below `root` (itself included) that a .ui file named `id`, or null.
inline GtkWidget* find_by_id(GtkWidget* root, const std::string& id) {
    if (GTK_IS_BUILDABLE(root)) {
        const char* own = gtk_buildable_get_buildable_id(GTK_BUILDABLE(root));
        if (own && id == own) return root;
    }
    for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* f = find_by_id(c, id)) return f;
    return nullptr;
}

// A mapped widget rendered as it is now (the caller's reference), or null when it has no size or
// is not in a window.
inline GdkTexture* rendered_texture(GtkWidget* widget) {
    const int w = gtk_widget_get_width(widget), h = gtk_widget_get_height(widget);
    GtkNative* native = gtk_widget_get_native(widget);
    if (w <= 0 || h <= 0 || !native) return nullptr;
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, w, h);
    GdkTexture* texture = nullptr;
    if (GskRenderNode* node = gtk_snapshot_free_to_node(snapshot)) {
        texture = gsk_renderer_render_texture(gtk_native_get_renderer(native), node, nullptr);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return texture;
}

// A widget's pixels as rendered now, four bytes each (blue, green, red, alpha), a row of `width`
// after the other; none when it cannot be rendered.
struct RenderedPixels {
    int width = 0;
    int height = 0;
    std::vector<guchar> bytes;
    // The pixel at (x, y), or null outside.
    const guchar* at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
        return &bytes[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

inline RenderedPixels rendered_pixels(GtkWidget* widget) {
    RenderedPixels out;
    GdkTexture* texture = rendered_texture(widget);
    if (!texture) return out;
    out.width = gdk_texture_get_width(texture);
    out.height = gdk_texture_get_height(texture);
    out.bytes.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    gdk_texture_download(texture, out.bytes.data(), static_cast<gsize>(out.width) * 4);
    g_object_unref(texture);
    return out;
}

// Renders a mapped widget to a PNG file; see save_screenshot.
inline bool save_screenshot_now(GtkWidget* widget, const std::string& path) {
    GdkTexture* texture = rendered_texture(widget);
    if (!texture) return false;
    const std::string dir = path.substr(0, path.rfind('/'));
    if (!dir.empty() && dir != path) g_mkdir_with_parents(dir.c_str(), 0755);
    const bool ok = gdk_texture_save_to_png(texture, path.c_str());
    g_object_unref(texture);
    return ok;
}

// Renders a mapped widget to a PNG file (for a reviewer to look at), creating its folder. The
// rendering is the test's work, not the program's: no stall probe counts it.
inline bool save_screenshot(GtkWidget* widget, const std::string& path) {
    return StallProbe::leave_out([&] { return save_screenshot_now(widget, path); });
}

// The text on the display's clipboard, once it has been read ("" when it could not be).
inline std::string clipboard_text() {
    struct Read {
        std::string text;
        bool done = false;
    };
    // Left alive when the read does not end in time: its callback may still come.
    auto* read = new Read();
    gdk_clipboard_read_text_async(
        gdk_display_get_clipboard(gdk_display_get_default()), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* r = static_cast<Read*>(data);
            char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
            r->text = text ? text : "";
            g_free(text);
            r->done = true;
        },
        read);
    if (!run_main_loop_until([read] { return read->done; })) return {};
    std::string text = std::move(read->text);
    delete read;
    return text;
}

// The click gesture of `widget` that takes `button` (GDK_BUTTON_SECONDARY, …); null without one.
inline GtkGesture* click_gesture(GtkWidget* widget, guint button) {
    GtkGesture* found = nullptr;
    GListModel* controllers = gtk_widget_observe_controllers(widget);
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        if (!found && GTK_IS_GESTURE_CLICK(controller) &&
            gtk_gesture_single_get_button(GTK_GESTURE_SINGLE(controller)) == button)
            found = GTK_GESTURE(controller);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return found;
}

// The id of a combo's active item, "" with none.
inline std::string active_id(GtkComboBoxText* combo) {
    const char* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(combo));
    return id ? id : "";
}

} // namespace Tavrin::TestSupport
