/*
 * Lays out one tile for each entry of a fixed table in a flow box and runs a tile's action when it
 * is chosen. The constructor makes the flow box empty; initialize fills it, so nothing can be
 * selected before that call. Each tile's box carries its action name as object data, so activation
 * reads it from the widget and does not depend on the tile's position.
 */
#include "application/Objects/Tools/ToolsView.hpp"

#include "application/Helpers/ActionHelper.hpp"

#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/flowboxchild.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

namespace Tavrin::Objects {

namespace {
// Key under which a tile's box holds its action name: initialize writes it, activate_tile reads
// it.
const char* const action_key = "tavrin-tile-action";
} // namespace

const std::array<ToolsView::Tile, 5>& ToolsView::tiles() {
    // N_ only marks the titles for translation; this table is built once, and the lookup with _()
    // happens when initialize makes each tile.
    static const std::array<Tile, 5> table{{
        {N_("Export data"), "export", "tavrin-feature-export"},
        {N_("Import data"), "import", "tavrin-feature-import"},
        {N_("History logs"), "history", "tavrin-feature-history"},
        {N_("Generate document"), "document", "tavrin-feature-document"},
        {N_("Model"), "diagram", "tavrin-file-model"},
    }};
    return table;
}

ToolsView::ToolsView(Contracts::Ide::IApplication* application) : Worksheet(application) {
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_margin(20);
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_expand(true);
    flow_ = Gtk::make_managed<Gtk::FlowBox>();
    flow_->set_hexpand(true);
    flow_->set_homogeneous(true);
    flow_->set_row_spacing(50);
    flow_->set_column_spacing(50);
    flow_->set_valign(Gtk::Align::START);
    flow_->set_selection_mode(Gtk::SelectionMode::SINGLE);
    flow_->set_min_children_per_line(1);
    flow_->set_max_children_per_line(10);
    flow_->set_activate_on_single_click(true);
    flow_->set_focus_on_click(true);
    // Return or Space on the focused tile opens it, as a click does.
    flow_->signal_child_activated().connect([this](Gtk::FlowBoxChild* child) {
        if (child && child->get_child()) activate_tile(*child->get_child());
    });
    scroller->set_child(*flow_);
    append(*scroller);
}

void ToolsView::initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                           const std::string& schema, const std::string& object, const std::string& extend) {
    Worksheet::initialize(connection, database, schema, object, extend);
    while (auto* child = flow_->get_child_at_index(0)) flow_->remove(*child);
    int index = 0;
    for (const Tile& tile : tiles()) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
        auto* image = Gtk::make_managed<Gtk::Image>();
        image->set_from_icon_name(tile.icon);
        image->set_pixel_size(96);
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_markup("<span foreground=\"blue\" size=\"large\">" + Glib::Markup::escape_text(_(tile.title)) +
                          "</span>");
        label->set_justify(Gtk::Justification::CENTER);
        label->set_halign(Gtk::Align::CENTER);
        label->set_margin_end(10);
        box->append(*image);
        box->append(*label);
        // The action is a string literal that lives as long as the program, so the box holds the
        // bare pointer and there is nothing to free. The cast is there because set_data takes a
        // void*.
        box->set_data(action_key, const_cast<char*>(tile.action));
        flow_->append(*box);
        // append wraps the box in a FlowBoxChild of its own. The flow box was emptied first, so
        // the new tile sits at index: 0 for the first, 4 for the last.
        if (auto* child = flow_->get_child_at_index(index++)) {
            gtk_accessible_update_property(GTK_ACCESSIBLE(child->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, _(tile.title), -1);
            // A tool the program does not have yet shows greyed out and cannot be chosen.
            const bool usable = Helpers::ActionHelper::is_action_enabled("tools", tile.action);
            child->set_sensitive(usable);
            child->set_can_focus(usable);
        }
    }
    // Starts on the first usable tile: with tile 0 greyed out and tile 1 enabled, tile 1 is
    // selected. With none usable, this loop selects nothing.
    for (int i = 0; auto* child = flow_->get_child_at_index(i); ++i) {
        if (!child->get_sensitive()) continue;
        flow_->select_child(*child);
        child->grab_focus();
        break;
    }
}

Gtk::Widget* ToolsView::active_eventbox() const {
    auto selected = flow_->get_selected_children();
    return selected.empty() ? nullptr : selected.front()->get_child();
}

void ToolsView::activate_tile(Gtk::Widget& tile) {
    auto* child = dynamic_cast<Gtk::FlowBoxChild*>(tile.get_parent());
    if (child) {
        flow_->select_child(*child);
        child->grab_focus();
    }
    // Tested after the selection, so a direct call with a greyed-out tile still runs no action.
    if (child && !child->get_sensitive()) return;
    const char* action = static_cast<const char*>(tile.get_data(action_key));
    if (action) Helpers::ActionHelper::activate_action("tools", action);
}

} // namespace Tavrin::Objects
