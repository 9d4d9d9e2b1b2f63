/*
 * Keeps which metadata objects are chosen in a tree and shows that choice on the row switches. The
 * marks live in a map apart from the widgets, so a row scrolled out of view keeps its state. bind
 * ties a recycled switch to its row and passes changes on to the callback; toggle alters the
 * marks, and refresh copies them to the switches bound at that moment. The marks are keyed by
 * address and hold no reference, so an object has to outlive its mark.
 */
#include "application/Helpers/ObjectSwitches.hpp"

#include "core/Model/MetaDatabase.hpp"
#include "core/Model/MetaFunction.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaView.hpp"

#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <gtkmm/listitem.h>
#include <gtkmm/switch.h>
#include <gtkmm/treelistrow.h>

namespace Tavrin::Helpers {

using namespace Verdane::MetaModel;

ObjectItem::ObjectItem(MetaObjectPtr o) : Glib::ObjectBase(typeid(ObjectItem)), object(std::move(o)) {}

Glib::RefPtr<ObjectItem> ObjectItem::create(MetaObjectPtr object) {
    return Glib::make_refptr_for_instance(new ObjectItem(std::move(object)));
}

ObjectSwitches::ObjectSwitches(std::function<std::string(const std::string&)> label,
                               std::function<void(const Row&, bool)> toggled)
    : label_(std::move(label)), toggled_(std::move(toggled)) {}

ObjectSwitches::~ObjectSwitches() { disconnect(); }

ObjectSwitches::MetaObjectPtr ObjectSwitches::object_of(const Row& row) {
    if (!row) return nullptr;
    auto item = std::dynamic_pointer_cast<ObjectItem>(row->get_item());
    return item ? item->object : nullptr;
}

ObjectSwitches::Row ObjectSwitches::row_of(const Item& item) {
    return std::dynamic_pointer_cast<Gtk::TreeListRow>(item->get_item());
}

std::string ObjectSwitches::type_label(const MetaObject& object) {
    const auto type = object.type_name();
    if (type == MetaDatabase::type_name_v) return _("Database");
    if (type == MetaSchema::type_name_v) return _("Schema");
    if (type == MetaTable::type_name_v) return _("Table");
    if (type == MetaView::type_name_v) return _("View");
    if (type == MetaFunction::type_name_v) return _("Function");
    return std::string(type);
}

bool ObjectSwitches::is_marked(const MetaObject& object) const {
    auto it = marks_.find(&object);
    return it != marks_.end() && it->second;
}

// Null is ignored, so toggle can pass on whatever object_of gives for a parent row.
void ObjectSwitches::mark(const MetaObject* object, bool state) {
    if (object) marks_[object] = state;
}

void ObjectSwitches::toggle(const Row& row, bool state, const std::function<void(const MetaObjectPtr&, bool)>& below) {
    auto object = object_of(row);
    if (!object) return;
    mark(object.get(), state);
    if (below) below(object, state);
    // With a database, a schema and a table all marked, switching the table off also unmarks the
    // schema and the database; the marks of sibling tables stay.
    if (!state)
        for (auto parent = row->get_parent(); parent; parent = parent->get_parent()) mark(object_of(parent).get(), false);
    refresh();
}

void ObjectSwitches::refresh() {
    for (auto& [sw, bound] : bound_) {
        auto object = object_of(std::dynamic_pointer_cast<Gtk::TreeListRow>(bound.item->get_item()));
        const bool state = object && is_marked(*object);
        if (sw->get_active() == state) continue;
        // Blocked so that this set_active does not reach the callback, which may call toggle and
        // so come back here.
        bound.changed.block();
        sw->set_active(state);
        bound.changed.unblock();
    }
}

void ObjectSwitches::setup(const Item& item) {
    auto* sw = Gtk::make_managed<Gtk::Switch>();
    sw->set_halign(Gtk::Align::CENTER);
    sw->set_valign(Gtk::Align::CENTER);
    item->set_child(*sw);
}

void ObjectSwitches::bind(const Item& item) {
    auto* sw = dynamic_cast<Gtk::Switch*>(item->get_child());
    auto object = object_of(row_of(item));
    sw->set_visible(object != nullptr); // a loading row has nothing to choose
    // Set before this binding's handler is connected, so showing the stored mark does not count as
    // a change by the user.
    sw->set_active(object && is_marked(*object));
    // A screen reader says which object the switch chooses.
    if (object)
        gtk_accessible_update_property(GTK_ACCESSIBLE(sw->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       label_(object->get_name()).c_str(), -1);
    // The handler asks the list item for its row when the switch changes. It captures a plain
    // pointer because the item owns the switch: a counted one would make the two keep each other
    // alive.
    Gtk::ListItem* list_item = item.get();
    auto changed = sw->property_active().signal_changed().connect([this, sw, list_item] {
        toggled_(std::dynamic_pointer_cast<Gtk::TreeListRow>(list_item->get_item()), sw->get_active());
    });
    if (auto it = bound_.find(sw); it != bound_.end()) it->second.changed.disconnect();
    bound_[sw] = Bound{list_item, changed};
}

void ObjectSwitches::unbind(const Item& item) {
    auto* sw = dynamic_cast<Gtk::Switch*>(item->get_child());
    if (auto it = bound_.find(sw); it != bound_.end()) {
        it->second.changed.disconnect();
        bound_.erase(it);
    }
}

// The handlers capture this object, so they have to go before it does. The destructor calls this
// too; a second call finds an empty map.
void ObjectSwitches::disconnect() {
    for (auto& [sw, bound] : bound_) bound.changed.disconnect();
    bound_.clear();
}

} // namespace Tavrin::Helpers
