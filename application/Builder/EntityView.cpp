/*
 * Shows schemas, tables and views in a tree and offers the selected ones as text to drag. The
 * constructor sets up the view over a selection that has no model yet; initialize() starts the
 * load, whose callback puts the tree in. The drag text is worked out from the selection when a
 * drag is prepared.
 */
#include "application/Builder/EntityView.hpp"

#include "application/Builder/ExpressionView.hpp"
#include "application/Builder/PopoverValues.hpp"
#include "application/Dialogs/MessageBox.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/columnview.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treelistmodel.h>

namespace Tavrin::Builder {

EntityView::EntityView() : Gtk::Box(Gtk::Orientation::VERTICAL) {
    set_hexpand(true);
    set_vexpand(true);
    selection_ = Gtk::MultiSelection::create();
    entities_ = Catalogue::make_view(selection_, _("Tables and views"));
    auto drag = Gtk::DragSource::create();
    drag->set_actions(Gdk::DragAction::COPY);
    drag->signal_prepare().connect(
        [this](double, double) -> Glib::RefPtr<Gdk::ContentProvider> {
            const std::string text = drag_text();
            // Without a provider no drag starts.
            if (text.empty()) return nullptr;
            Glib::Value<Glib::ustring> value;
            value.init(Glib::Value<Glib::ustring>::value_type());
            value.set(text);
            return Gdk::ContentProvider::create(value);
        },
        false);
    entities_->add_controller(drag);
    auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
    scrolled->set_has_frame(false);
    scrolled->set_child(*entities_);
    scrolled->set_vexpand(true);
    append(*scrolled);
}

// Gives up the token that load_schemas() was handed, before the widgets go.
EntityView::~EntityView() { alive_.reset(); }

void EntityView::initialize(const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection) {
    loading_ = true;
    Catalogue::load_schemas(connection, alive_, [this](Catalogue::Nodes nodes, std::string error) {
        loading_ = false;
        // The tree is replaced even when an error came along, so whatever nodes arrived are shown
        // behind the message.
        selection_->set_model(Catalogue::tree_of(nodes));
        if (!error.empty()) Dialogs::MessageBox::error(this, error);
    });
}

// Walks the model by position, so the names follow the order of the tree, not the order in which
// they were selected.
std::string EntityView::drag_text() const {
    std::string out;
    for (guint i = 0; i < selection_->get_n_items(); ++i) {
        if (!selection_->is_selected(i)) continue;
        auto node = Catalogue::node_of(selection_->get_object(i));
        // A selected schema adds nothing, even together with its tables.
        if (!node || (node->kind != PickKind::table && node->kind != PickKind::view)) continue;
        if (!out.empty()) out += ",";
        out += node->pick.sql();
    }
    return out;
}

} // namespace Tavrin::Builder
