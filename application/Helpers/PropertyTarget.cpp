/*
 * Builds a function that writes text into a named property, together with the window to place a
 * dialog over. Both overloads fill in the function even for a null target, with one that does
 * nothing, so a caller can call it without a check.
 */
#include "application/Helpers/PropertyTarget.hpp"

#include "Providers/Contract/PropertyObject.hpp"
#include "application/Helpers/WindowOf.hpp"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace Tavrin::Helpers {

PropertyTarget PropertyTarget::of(Glib::ObjectBase* target, const std::string& property) {
    PropertyTarget out;
    if (!target || !target->gobj()) {
        g_critical("PropertyTarget: target != NULL");
        out.assign = [](const std::string&) {};
        return out;
    }
    GObject* object = target->gobj();
    if (GTK_IS_WIDGET(object)) out.parent = window_of(Glib::wrap(GTK_WIDGET(object)));
    // Holds one reference to the object, shared by the copies of the function and dropped with the
    // last of them.
    std::shared_ptr<GObject> held(G_OBJECT(g_object_ref(object)), [](GObject* o) { g_object_unref(o); });
    out.assign = [held, property](const std::string& value) {
        GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(held.get()), property.c_str());
        // g_object_set is variadic and reads its argument by the property's type, so anything but
        // a writable string property is turned away first.
        if (!spec || spec->value_type != G_TYPE_STRING || !(spec->flags & G_PARAM_WRITABLE)) {
            g_critical("%s has no writable text property \"%s\"", G_OBJECT_TYPE_NAME(held.get()), property.c_str());
            return;
        }
        g_object_set(held.get(), property.c_str(), value.c_str(), nullptr);
    };
    return out;
}

PropertyTarget PropertyTarget::of(const std::shared_ptr<PropertyObject>& target, const std::string& property,
                                  Gtk::Widget* parent) {
    PropertyTarget out;
    out.parent = parent ? window_of(parent) : nullptr;
    if (!target) {
        g_critical("PropertyTarget: target != NULL");
        out.assign = [](const std::string&) {};
        return out;
    }
    out.assign = [target, property](const std::string& value) { target->set_property(property, value); };
    return out;
}

} // namespace Tavrin::Helpers
