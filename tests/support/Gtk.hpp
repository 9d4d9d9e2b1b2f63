#pragma once

// Helpers for ui tests: GTK and libadwaita set up once per process, and a look at open windows.

#include <adwaita.h>
#include <gtk/gtk.h>

#include <gtkmm/init.h>

#include <string>

namespace Tavrin::TestSupport {

inline void init_gtk() {
    static bool done = [] {
        gtk_init();
        Gtk::init_gtkmm_internals();
        adw_init();
        return true;
    }();
    (void)done;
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

} // namespace Tavrin::TestSupport
