#include "application/Helpers/ContextMenu.hpp"

#include "services/Helpers/ErrorBoundary.hpp"

#include <gtk/gtk.h>

namespace Tavrin::Helpers {

GtkPopoverMenu* make_context_menu(GtkWidget* owner, GMenuModel* model) {
    auto* menu = GTK_POPOVER_MENU(gtk_popover_menu_new_from_model(model));
    gtk_popover_set_has_arrow(GTK_POPOVER(menu), FALSE);
    gtk_widget_set_parent(GTK_WIDGET(menu), owner);
    g_signal_connect_object(owner, "destroy", G_CALLBACK(guarded<[](GtkWidget* menu, GtkWidget*) {
                                if (gtk_widget_get_parent(menu)) gtk_widget_unparent(menu);
                            }>),
                            menu, G_CONNECT_SWAPPED);
    return menu;
}

void popup_context_menu(GtkPopoverMenu* menu, double x, double y) {
    if (!menu) return;
    const GdkRectangle at{static_cast<int>(x), static_cast<int>(y), 0, 0};
    gtk_popover_set_pointing_to(GTK_POPOVER(menu), &at);
    gtk_popover_popup(GTK_POPOVER(menu));
}

bool is_context_menu_key(unsigned keyval, unsigned modifiers) {
    return keyval == GDK_KEY_Menu || (keyval == GDK_KEY_F10 && (modifiers & GDK_SHIFT_MASK) != 0);
}

void focus_centre(GtkWidget* view, double& x, double& y) {
    x = y = 0;
    GtkRoot* root = gtk_widget_get_root(view);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    graphene_rect_t bounds;
    if (focus && gtk_widget_is_ancestor(focus, view) && gtk_widget_compute_bounds(focus, view, &bounds)) {
        x = bounds.origin.x + bounds.size.width / 2;
        y = bounds.origin.y + bounds.size.height / 2;
    }
}

} // namespace Tavrin::Helpers
