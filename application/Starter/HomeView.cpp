/*
 * Shows a grid of database tiles and a list of feed messages, making the widgets as late as it
 * can. build does its work once, whether it is reached by realizing the page, by a getter or by
 * initialize having messages to show. initialize refills shown_ and rows_ together, so the same
 * index in both means the same message. A pointer press and a keyboard activation of a tile both
 * end in activate_tile, which triggers a "message." action, while a message row's button leads to
 * view_detail.
 */
#include "application/Starter/HomeView.hpp"

#include "services/Business/OnlineConfig.hpp"
#include "services/Business/SubscribeAnalytics.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/ActionHelper.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/flowboxchild.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <algorithm>

namespace Tavrin::Starter {

namespace {

// A database tile: its picture, its title and the action it opens.
class DatabaseTile : public Gtk::Box {
public:
    DatabaseTile(const std::string& title, std::string action, const std::string& resource)
        : Gtk::Box(Gtk::Orientation::VERTICAL, 5), action_(std::move(action)), title_(title) {
        auto* image = Gtk::make_managed<Gtk::Image>();
        // This page is not the one shown at start: the picture is read when first drawn instead of
        // while the window is built (the first SVG of a run also sets up the image loader).
        GFile* file = g_file_new_for_uri(("resource://" + resource).c_str());
        GtkIconPaintable* picture = gtk_icon_paintable_new_for_file(file, 96, 1);
        gtk_image_set_from_paintable(image->gobj(), GDK_PAINTABLE(picture));
        // The image keeps its own reference to the paintable, and the paintable its own to the
        // file, so both local ones are dropped.
        g_object_unref(picture);
        g_object_unref(file);
        // Without an explicit pixel size the image would draw the picture at the theme's much
        // smaller icon size.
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

// Holds plain pointers to string literals, which lets the table below be constexpr. `action` is
// the part after "message.", so "mysql" ends up as "message.mysql".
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

// The container that adopts the view also destroys it; callers do not delete it.
HomeView* HomeView::create() { return Gtk::make_managed<HomeView>(); }

HomeView::HomeView() : Gtk::Box(Gtk::Orientation::VERTICAL) { set_vexpand(true); }

void HomeView::build() {
    // flow_box_ doubles as the mark that the page is built. A second run would append another copy
    // of the page.
    if (flow_box_) return;
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Starter/home.ui");
    // Once appended, the page is owned by this box and outlives the builder, which goes at the end
    // of the function.
    append(*builder->get_widget<Gtk::Widget>("home"));
    flow_box_ = builder->get_widget<Gtk::FlowBox>("flow_box_database");
    messages_ = ADW_PREFERENCES_GROUP(builder->get_object("prefer_group_message")->gobj());
    // The group stays hidden until initialize has rows for it, so no empty heading appears.
    gtk_widget_set_visible(GTK_WIDGET(messages_), FALSE);

    flow_box_->set_homogeneous(true);
    flow_box_->set_row_spacing(10);
    flow_box_->set_column_spacing(10);
    flow_box_->set_valign(Gtk::Align::START);
    flow_box_->set_selection_mode(Gtk::SelectionMode::SINGLE);
    flow_box_->set_max_children_per_line(4);
    flow_box_->set_activate_on_single_click(true);
    flow_box_->set_focus_on_click(true);
    // The flow box wraps each tile in a FlowBoxChild of its own. That is why the activation
    // handler below asks for the child's child, and the press handler looks for the tile's parent.
    for (const Tile& tile : tiles) flow_box_->append(*build_image_widget(tile.title, tile.action, tile.resource));
    // Enter or Space on a focused tile does what a press does.
    flow_box_->signal_child_activated().connect([this](Gtk::FlowBoxChild* child) { activate_tile(child->get_child()); });
}

void HomeView::on_realize() {
    // The widgets are added before the base class realizes the box, so the page is complete when
    // it is first drawn.
    build();
    Gtk::Box::on_realize();
}

HomeView::~HomeView() = default;

void HomeView::initialize(Contracts::Settings::ITimeline* timeline, bool feed_enabled,
                          std::vector<std::string> languages) {
    shown_.clear();
    if (timeline && feed_enabled) {
        // This is a reference to the timeline's own list, so the sort below reorders it for other
        // readers too.
        auto& broadcasts = timeline->get_broadcasts();
        std::stable_sort(broadcasts.begin(), broadcasts.end(), [](const auto& a, const auto& b) {
            // Null entries go last, and two nulls compare as equal, which keeps the ordering
            // consistent as the sort requires. Times 10, null, 30 become 30, 10, null; messages
            // with the same time keep the feed's order.
            if (!a || !b) return a && !b;
            return a->get_datetime().compare(b->get_datetime()) > 0;
        });
        if (languages.empty()) languages = Contracts::Settings::user_languages();
        shown_ = Contracts::Settings::for_languages(broadcasts, languages);
    }
    // A page not built yet has no rows, and is built with its messages group out of sight.
    if (!flow_box_ && shown_.empty()) return;
    build();
    // Rows of an earlier call are taken out first, so a repeated call replaces the messages
    // instead of adding to them. The group owns the rows and rows_ merely points at them, hence
    // the removal before the clear.
    for (GtkWidget* row : rows_) adw_preferences_group_remove(messages_, row);
    rows_.clear();
    for (const auto& showcase : shown_) {
        GtkWidget* row = build_message_widget(showcase);
        adw_preferences_group_add(messages_, row);
        rows_.push_back(row);
    }
    gtk_widget_set_visible(GTK_WIDGET(messages_), !rows_.empty());
}

// The new row is returned with a floating reference, which the group takes over when the row is
// added. `showcase` must not be null here, unlike in view_detail.
GtkWidget* HomeView::build_message_widget(const Contracts::Settings::ShowcasePtr& showcase) {
    GtkWidget* row = adw_action_row_new();
    // The feed's texts are the publisher's, not ours: never markup.
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), showcase->get_title().c_str());
    const std::string when = showcase->get_datetime().format("%Y-%m-%d %H:%M:%S");
    adw_action_row_set_subtitle(ADW_ACTION_ROW(row), (when + "\n" + showcase->get_tooltip()).c_str());
    const std::string& group = showcase->get_group();
    // Other groups get no icon, and their button is off as well.
    if (group == "hyperlink") adw_action_row_set_icon_name(ADW_ACTION_ROW(row), "start-here-symbolic");
    else if (group == "dialog") adw_action_row_set_icon_name(ADW_ACTION_ROW(row), "dialog-information-symbolic");

    auto* button = Gtk::make_managed<Gtk::Button>(_("View detail"));
    button->set_halign(Gtk::Align::END);
    button->set_valign(Gtk::Align::CENTER);
    button->add_css_class("list-button");
    // A button that could do nothing is off: a link that is not https, or a group without detail.
    button->set_sensitive(group == "dialog" ||
                          (group == "hyperlink" && Business::is_https_address(showcase->get_location())));
    // The handler keeps its own pointer to the broadcast, so the button works on it even after
    // shown_ has been refilled. The button pointer is good because the handler lives no longer
    // than the button.
    button->signal_clicked().connect([button, showcase] { view_detail(button, showcase); });
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), GTK_WIDGET(button->gobj()));
    // Activating the row itself is passed on to the button, so the user need not hit the button
    // exactly.
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), GTK_WIDGET(button->gobj()));
    return row;
}

void HomeView::view_detail(Gtk::Widget* from, const Contracts::Settings::ShowcasePtr& showcase) {
    if (!showcase) return;
    // Captures nothing, so it can be copied into the dialog's callback, which runs after this
    // function has returned. A click is counted only when the link was opened.
    auto open = [](const std::string& location) {
        // https only, and only now that the user asked for it.
        if (Helpers::ActionHelper::open_web_link(location))
            Business::SubscribeAnalytics::report_analytics_data_v4("app_message", "/message", "message");
    };
    if (showcase->get_group() == "hyperlink") {
        open(showcase->get_location());
    } else if (showcase->get_group() == "dialog" && from) {
        // The broadcast is held until the question is answered.
        Dialogs::MessageBox::ask_confirm(from, showcase->get_title(), showcase->get_showcase(), {_("Cancel"), _("Yes")},
                                         [showcase, open](const Verdane::AsyncResultPtr& result) {
                                             // "Cancel" is the first answer and "Yes" the second,
                                             // so only a result above 0 opens the link.
                                             if (Dialogs::MessageBox::ask_confirm_finish(result) > 0)
                                                 open(showcase->get_location());
                                         });
    }
}

Gtk::Widget* HomeView::build_image_widget(const std::string& title, const std::string& action,
                                          const std::string& resource) {
    auto* tile = Gtk::make_managed<DatabaseTile>(title, action, resource);
    // Gives the tile as a whole its title as accessible name, since focus rests on a container and
    // not on the label.
    Glib::Value<Glib::ustring> name;
    name.init(Glib::Value<Glib::ustring>::value_type());
    name.set(title);
    tile->update_property(Gtk::Accessible::Property::LABEL, name);

    auto click = Gtk::GestureClick::create();
    // The gesture is captured as a plain pointer: a counted one would make the gesture own its own
    // handler and never be freed.
    click->signal_pressed().connect([this, tile, c = click.get()](int, double, double) {
        // Handled here: the flow box must not activate the tile a second time.
        c->set_state(Gtk::EventSequenceState::CLAIMED);
        // Claiming the press keeps it from the flow box, so selection and focus are set by hand
        // here. A tile not yet placed in a flow box skips this and still activates.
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
    // The cast also turns away null, as from a flow box child without content, and widgets that
    // are not tiles.
    if (auto* tile = dynamic_cast<DatabaseTile*>(widget))
        Helpers::ActionHelper::activate_action_from(this, "message." + tile->action());
}

} // namespace Tavrin::Starter
