#include "application/Helpers/AccessibleNames.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>

#include <string>

namespace Tavrin::Helpers {

namespace {

void set_label(GtkWidget* widget, const char* label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
}

template <typename F> void each_descendant(GtkWidget* root, const F& f) {
    for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c)) {
        f(c);
        each_descendant(c, f);
    }
}

void name_header_switch(GtkWidget* widget, const char* title) {
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c && title; c = gtk_widget_get_next_sibling(c)) {
        if (GTK_IS_REVEALER(c)) continue;
        if (GTK_IS_SWITCH(c)) set_label(c, title);
        else name_header_switch(c, title);
    }
}

} // namespace

void name_widget(GtkWidget* widget, const char* label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
}

void name_inner_buttons(GtkWidget* composite, const char* label) {
    if (!composite || !label) return;
    each_descendant(composite, [label](GtkWidget* w) {
        if (GTK_IS_BUTTON(w) || GTK_IS_MENU_BUTTON(w)) set_label(w, label);
    });
}

void name_menu_buttons(GtkWidget* root, const char* label) {
    if (!root || !label) return;
    each_descendant(root, [label](GtkWidget* w) {
        if (GTK_IS_MENU_BUTTON(w)) set_label(w, label);
    });
}

void name_row_controls(GtkWidget* root) {
    if (!root) return;
    const auto rows = [root](auto&& f) {
        f(root);
        each_descendant(root, f);
    };
    rows([](GtkWidget* w) {
        if (ADW_IS_EXPANDER_ROW(w)) {
            // The row's own switch stands in its header; the rows it holds are in a revealer.
            const char* title = adw_preferences_row_get_title(ADW_PREFERENCES_ROW(w));
            name_header_switch(w, title);
        } else if (ADW_IS_PASSWORD_ENTRY_ROW(w)) {
            each_descendant(w, [](GtkWidget* c) {
                if (GTK_IS_BUTTON(c)) set_label(c, _("Show password"));
            });
        }
    });
}

void name_split_button(GtkWidget* widget) {
    if (!widget || !ADW_IS_SPLIT_BUTTON(widget)) return;
    const char* tooltip = gtk_widget_get_tooltip_text(widget);
    const std::string main = tooltip ? tooltip : "";
    const char* dropdown = adw_split_button_get_dropdown_tooltip(ADW_SPLIT_BUTTON(widget));
    const std::string arrow = dropdown && *dropdown ? dropdown : _("More options");
    // The arrow is a menu button (its inner toggle takes the name from it); the main part is the
    // other button.
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) {
        if (GTK_IS_MENU_BUTTON(c)) set_label(c, arrow.c_str());
        else if (GTK_IS_BUTTON(c) && !main.empty()) set_label(c, main.c_str());
    }
}

void name_tab_close_buttons(GtkWidget* root) {
    if (!root) return;
    each_descendant(root, [](GtkWidget* c) {
        if (GTK_IS_BUTTON(c) && gtk_widget_has_css_class(c, "tab-close-button")) set_label(c, _("Close tab"));
    });
}

void follow_tab_close_buttons(AdwTabView* view, GtkWidget* bar) {
    if (!view || !bar) return;
    name_tab_close_buttons(bar);
    // After the bar's own handler, which makes the new page's tab; cut when the bar goes.
    g_signal_connect_object(view, "page-attached", G_CALLBACK(guarded<[](GtkWidget* bar) { name_tab_close_buttons(bar); }>),
                            bar, GConnectFlags(G_CONNECT_SWAPPED | G_CONNECT_AFTER));
}

} // namespace Tavrin::Helpers
