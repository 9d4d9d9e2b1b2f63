#include "application/Starter/HomeView.hpp"

#include "application/Helpers/ActionHelper.hpp"

#include <adwaita.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/flowboxchild.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace Tavrin::Starter {

namespace {

// A database tile: its picture, its title and the action it opens.
class DatabaseTile : public Gtk::Box {
public:
    DatabaseTile(const std::string& title, std::string action, const std::string& resource)
        : Gtk::Box(Gtk::Orientation::VERTICAL, 5), action_(std::move(action)), title_(title) {
        auto* image = Gtk::make_managed<Gtk::Image>();
        image->set_from_resource(resource);
        image->set_pixel_size(96);
        append(*image);
        auto* label = Gtk::make_managed<Gtk::Label>(title);
        label->set_xalign(0.5f);
        label->set_hexpand(true);
        label->set_justify(Gtk::Justification::CENTER);
        append(*label);
    }
    const std::string& action() const { return action_; }
    const std::string& title() const { return title_; }

private:
    std::string action_;
    std::string title_;
};

struct Tile {
    const char* title;
    const char* action;
    const char* resource;
};

constexpr Tile tiles[] = {
    {"MySQL", "mysql", "/app/images/server_mysql.svg"},
    {"PostgreSQL", "postgresql", "/app/images/server_postgresql.svg"},
    {"SQLite", "sqlite", "/app/images/server_sqlite.svg"},
    {"MariaDB", "mariadb", "/app/images/server_mariadb.svg"},
    {"ODBC", "odbc", "/app/images/server_odbc.svg"},
};

} // namespace

HomeView* HomeView::create() { return Gtk::make_managed<HomeView>(); }

HomeView::HomeView() : Gtk::Box(Gtk::Orientation::VERTICAL) {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Starter/home.ui");
    append(*builder->get_widget<Gtk::Widget>("home"));
    set_vexpand(true);
    flow_box_ = builder->get_widget<Gtk::FlowBox>("flow_box_database");
    messages_ = ADW_PREFERENCES_GROUP(builder->get_object("prefer_group_message")->gobj());
    gtk_widget_set_visible(GTK_WIDGET(messages_), FALSE);

    flow_box_->set_homogeneous(true);
    flow_box_->set_row_spacing(10);
    flow_box_->set_column_spacing(10);
    flow_box_->set_valign(Gtk::Align::START);
    flow_box_->set_selection_mode(Gtk::SelectionMode::SINGLE);
    flow_box_->set_max_children_per_line(4);
    flow_box_->set_activate_on_single_click(true);
    flow_box_->set_focus_on_click(true);
    for (const Tile& tile : tiles) flow_box_->append(*build_image_widget(tile.title, tile.action, tile.resource));
    // Enter or Space on a focused tile does what a press does.
    flow_box_->signal_child_activated().connect([this](Gtk::FlowBoxChild* child) { activate_tile(child->get_child()); });
}

HomeView::~HomeView() = default;

void HomeView::initialize() {
    // The broadcast messages come from the online feed, which is not fetched yet: the group keeps
    // out of sight until it has a row.
    gtk_widget_set_visible(GTK_WIDGET(messages_), FALSE);
}

Gtk::Widget* HomeView::build_image_widget(const std::string& title, const std::string& action,
                                          const std::string& resource) {
    auto* tile = Gtk::make_managed<DatabaseTile>(title, action, resource);
    Glib::Value<Glib::ustring> name;
    name.init(Glib::Value<Glib::ustring>::value_type());
    name.set(title);
    tile->update_property(Gtk::Accessible::Property::LABEL, name);

    auto click = Gtk::GestureClick::create();
    click->signal_pressed().connect([this, tile, c = click.get()](int, double, double) {
        // Handled here: the flow box must not activate the tile a second time.
        c->set_state(Gtk::EventSequenceState::CLAIMED);
        if (auto* child = dynamic_cast<Gtk::FlowBoxChild*>(tile->get_parent())) {
            if (auto* box = dynamic_cast<Gtk::FlowBox*>(child->get_parent())) box->select_child(*child);
            child->grab_focus();
        }
        activate_tile(tile);
    });
    tile->add_controller(click);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([tile](double, double) { tile->set_cursor("pointer"); });
    motion->signal_leave().connect([tile] { tile->set_cursor("default"); });
    tile->add_controller(motion);
    return tile;
}

void HomeView::activate_tile(Gtk::Widget* widget) {
    if (auto* tile = dynamic_cast<DatabaseTile*>(widget))
        Helpers::ActionHelper::activate_action_from(this, "message." + tile->action());
}

} // namespace Tavrin::Starter
