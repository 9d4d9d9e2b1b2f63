#pragma once

#include "services/Contracts/Settings/Showcase.hpp"

#include <gtkmm/box.h>

#include <string>
#include <vector>

typedef struct _AdwPreferencesGroup AdwPreferencesGroup;
typedef struct _GtkWidget GtkWidget;
namespace Gtk { class FlowBox; }

namespace Tavrin::Starter {

// The home page of the main window's start page: a tile per database kind the interface knows
// (each opens that kind's documentation through the "message" actions) and the online feed's
// broadcast messages. The start page does not show it first: its widgets are made when it is
// realized (or first asked for), not with the window.
class HomeView : public Gtk::Box {
public:
    // A managed view that will hold the preferences page of "/app/ui/Starter/home.ui".
    static HomeView* create();
    HomeView();
    ~HomeView() override;

    // Fills the "Messages" group with the feed's broadcasts for the user's languages (those of
    // user_languages() unless `languages` is given), newest first; the feed's list stays sorted so.
    // Without a feed the build names (`feed_enabled`, from the application's online settings), or
    // without a message for the user, the group stays out of sight. Feed texts are shown as plain
    // text.
    void initialize(Contracts::Settings::ITimeline* timeline, bool feed_enabled,
                    std::vector<std::string> languages = {});
    // One message row: title, date and tooltip, an icon for its group, and "View detail" (off when
    // it could do nothing).
    GtkWidget* build_message_widget(const Contracts::Settings::ShowcasePtr& showcase);
    // What "View detail" does: "hyperlink" opens the https location, "dialog" asks first (its text
    // shown plain, over the window of `from`; none: nothing) and opens it on "Yes"; either counts
    // the click. Other groups do nothing.
    static void view_detail(Gtk::Widget* from, const Contracts::Settings::ShowcasePtr& showcase);
    // One database tile: a 96-pixel picture from the bundle and the title; pressing it activates
    // "message.<action>".
    Gtk::Widget* build_image_widget(const std::string& title, const std::string& action, const std::string& resource);

    Gtk::FlowBox* get_flow_box() {
        build();
        return flow_box_;
    }
    AdwPreferencesGroup* get_message_group() {
        build();
        return messages_;
    }
    // The rows shown, in order, with their broadcasts.
    const std::vector<GtkWidget*>& get_message_rows() const { return rows_; }
    const std::vector<Contracts::Settings::ShowcasePtr>& get_messages() const { return shown_; }

protected:
    void on_realize() override;

private:
    // Makes the page's widgets from "/app/ui/Starter/home.ui", once.
    void build();
    void activate_tile(Gtk::Widget* tile);

    Gtk::FlowBox* flow_box_ = nullptr;
    AdwPreferencesGroup* messages_ = nullptr;
    std::vector<GtkWidget*> rows_;
    std::vector<Contracts::Settings::ShowcasePtr> shown_;
};

} // namespace Tavrin::Starter
