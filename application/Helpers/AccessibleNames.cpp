#include "application/Helpers/AccessibleNames.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include <adwaita.h>
#include <gtkmm/widget.h>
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

// Text as the drop-down's filter compares it: normalized and case-folded.
std::string folded(const char* text) {
    char* normal = g_utf8_normalize(text ? text : "", -1, G_NORMALIZE_ALL);
    char* fold = normal ? g_utf8_casefold(normal, -1) : nullptr;
    std::string out = fold ? fold : "";
    g_free(fold);
    g_free(normal);
    return out;
}

// Enter in a drop-down's search: the first name that starts with the search, as its list shows
// them (read from the model here, so a search still waiting for its delay counts as typed).
void take_first_match(GtkSearchEntry* entry, gpointer data) {
    auto* choice = GTK_DROP_DOWN(data);
    GListModel* model = gtk_drop_down_get_model(choice);
    GtkExpression* expression = gtk_drop_down_get_expression(choice);
    if (!model || !expression) return;
    const std::string wanted = folded(gtk_editable_get_text(GTK_EDITABLE(entry)));
    const guint n = g_list_model_get_n_items(model);
    for (guint i = 0; i < n; ++i) {
        GObject* item = G_OBJECT(g_list_model_get_item(model, i));
        GValue value = G_VALUE_INIT;
        bool match = false;
        if (gtk_expression_evaluate(expression, item, &value)) {
            match = G_VALUE_HOLDS_STRING(&value) && folded(g_value_get_string(&value)).rfind(wanted, 0) == 0;
            g_value_unset(&value);
        }
        g_object_unref(item);
        if (!match) continue;
        gtk_drop_down_set_selected(choice, i);
        each_descendant(GTK_WIDGET(choice), [](GtkWidget* w) {
            if (GTK_IS_POPOVER(w)) gtk_popover_popdown(GTK_POPOVER(w));
        });
        return;
    }
}

} // namespace

void name_widget(GtkWidget* widget, const char* label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
}

void name_widget(Gtk::Widget& widget, const Glib::ustring& label) { name_widget(widget.gobj(), label.c_str()); }

void name_mnemonic_buttons(GtkWidget* root) {
    if (!root) return;
    auto plain = [](GtkWidget* w) {
        if (!GTK_IS_BUTTON(w) || !gtk_button_get_use_underline(GTK_BUTTON(w)) || !gtk_button_get_label(GTK_BUTTON(w)))
            return;
        // The label inside names the button (labelled-by); the button's own copy is the doubled one.
        gtk_accessible_reset_property(GTK_ACCESSIBLE(w), GTK_ACCESSIBLE_PROPERTY_LABEL);
    };
    plain(root);
    each_descendant(root, plain);
}

void name_inner_buttons(GtkWidget* composite, const char* label) {
    if (!composite || !label) return;
    each_descendant(composite, [label](GtkWidget* w) {
        if (GTK_IS_BUTTON(w) || GTK_IS_MENU_BUTTON(w)) set_label(w, label);
    });
}

void make_drop_down_searchable(GtkDropDown* choice, const char* label) {
    if (!choice || !label) return;
    GtkWidget* root = GTK_WIDGET(choice);
    set_label(root, label);
    name_inner_buttons(root, label);
    GtkWidget* search = nullptr;
    GtkWidget* list = nullptr;
    each_descendant(root, [&](GtkWidget* w) {
        if (!search && GTK_IS_SEARCH_ENTRY(w)) search = w;
        if (!list && GTK_IS_LIST_VIEW(w)) list = w;
    });
    if (!search || !list) return;
    set_label(search, label);
    set_label(list, label);
    gtk_search_entry_set_key_capture_widget(GTK_SEARCH_ENTRY(search), list);
    g_signal_connect(search, "activate", G_CALLBACK(guarded<take_first_match>), choice);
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

// The indicator beside a tab's title (the dock's modified mark) has no name either: "Modified".
void name_tab_close_buttons(GtkWidget* root) {
    if (!root) return;
    each_descendant(root, [](GtkWidget* c) {
        if (!GTK_IS_BUTTON(c)) return;
        if (gtk_widget_has_css_class(c, "tab-close-button")) set_label(c, _("Close tab"));
        else if (gtk_widget_has_css_class(c, "tab-indicator")) set_label(c, _("Modified"));
    });
}

namespace {

// A page's tabs are named again when its indicator comes or goes (a tab may be made anew then).
void follow_indicator(AdwTabPage* page, GtkWidget* bar) {
    g_signal_connect_object(page, "notify::indicator-icon",
                            G_CALLBACK(guarded<[](GtkWidget* bar) { name_tab_close_buttons(bar); }>), bar,
                            GConnectFlags(G_CONNECT_SWAPPED | G_CONNECT_AFTER));
}

} // namespace

void follow_tab_close_buttons(AdwTabView* view, GtkWidget* bar) {
    if (!view || !bar) return;
    name_tab_close_buttons(bar);
    for (int i = 0; i < adw_tab_view_get_n_pages(view); ++i) follow_indicator(adw_tab_view_get_nth_page(view, i), bar);
    // After the bar's own handler, which makes the new page's tab; cut when the bar goes.
    g_signal_connect_object(view, "page-attached",
                            G_CALLBACK(guarded<[](AdwTabView*, AdwTabPage* page, int, GtkWidget* bar) {
                                name_tab_close_buttons(bar);
                                follow_indicator(page, bar);
                            }>),
                            bar, G_CONNECT_AFTER);
}

} // namespace Tavrin::Helpers
