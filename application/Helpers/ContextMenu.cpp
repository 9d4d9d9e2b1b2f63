#include "application/Helpers/ContextMenu.hpp"

#include "application/Helpers/ErrorBoundary.hpp"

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

} // namespace Tavrin::Helpers
