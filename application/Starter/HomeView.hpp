#pragma once

#include <gtkmm/box.h>

#include <string>

typedef struct _AdwPreferencesGroup AdwPreferencesGroup;
namespace Gtk { class FlowBox; }

namespace Tavrin::Starter {

// The home page of the main window's start page: a tile per database kind the interface knows
// (each opens that kind's documentation through the "message" actions) and the online feed's
// broadcast messages.
class HomeView : public Gtk::Box {
public:
    // A managed view holding the preferences page of "/app/ui/Starter/home.ui".
    static HomeView* create();
    HomeView();
    ~HomeView() override;

    // Fills the "Messages" group from the online feed. The group stays out of sight while it is
    // empty (the feed is not fetched yet).
    void initialize();
    // One database tile: a 96-pixel picture from the bundle and the title; pressing it activates
    // "message.<action>".
    Gtk::Widget* build_image_widget(const std::string& title, const std::string& action, const std::string& resource);

    Gtk::FlowBox* get_flow_box() const { return flow_box_; }
    AdwPreferencesGroup* get_message_group() const { return messages_; }

private:
    void activate_tile(Gtk::Widget* tile);

    Gtk::FlowBox* flow_box_ = nullptr;
    AdwPreferencesGroup* messages_ = nullptr;
};

} // namespace Tavrin::Starter
