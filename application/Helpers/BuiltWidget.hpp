#pragma once

#include <gtkmm/builder.h>

namespace Tavrin::Helpers {

// The widget `id` of the template `resource`, made as `T` (get_widget_derived). The builder's
// reference goes with the builder: the widget is handed out floating, and managed, so that the
// container it is put into owns it.
template <class T>
T* built_widget(const char* resource, const char* id) {
    auto builder = Gtk::Builder::create_from_resource(resource);
    auto* widget = Gtk::Builder::get_widget_derived<T>(builder, id);
    g_object_ref(widget->gobj());
    g_object_force_floating(G_OBJECT(widget->gobj()));
    return Gtk::manage(widget);
}

} // namespace Tavrin::Helpers
