#pragma once

#include <giomm/simpleaction.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/builder.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/popovermenu.h>

#include <memory>
#include <string>

namespace Tavrin::Verdane::Contracts::Setting { class IUserSetting; }

namespace Tavrin::Widgets {

// What the buttons of a toolbar show.
enum class ToolbarStyle { Text = 0, Icon = 1, Both = 2 };

// The nick of a style ("text", "icon", "both") and back; an unknown nick reads as Both.
const char* to_string(ToolbarStyle style);
ToolbarStyle toolbar_style_from_string(const std::string& nick);

// A bar of flat buttons, each a box of an icon (first child) and a label (last child). The look
// lives in the buttons themselves: reading style or size asks the first button, writing restyles
// the buttons present at that moment. A right click offers "Large icons" and "Show label".
//
// A view built from a .ui file places it as a GtkBox and takes it with get_widget_derived; it then
// sets style and size again, since buttons added later keep their own look.
class Toolbar : public Gtk::Box {
public:
    Toolbar();
    Toolbar(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~Toolbar() override;

    // The icon size of the buttons (inherit, normal, large); reading gives normal without a button.
    Gtk::IconSize get_size() const { return get_icon_size(); }
    void set_size(Gtk::IconSize size);
    ToolbarStyle get_style() const { return get_toolbar_style(); }
    void set_style(ToolbarStyle style);
    // The style a worksheet's bars take from the preferences it was handed: labels beside the
    // icons while "toolbar-minor-text" is on (or there are no preferences), icons only otherwise.
    static ToolbarStyle preferred_style(const std::shared_ptr<Verdane::Contracts::Setting::IUserSetting>& setting);

    // The same without notification.
    Gtk::IconSize get_icon_size() const;
    void set_icon_size(Gtk::IconSize size);
    ToolbarStyle get_toolbar_style() const;
    void set_toolbar_style(ToolbarStyle style);

    // "size" or "style" was written.
    sigc::signal<void(const std::string&)>& signal_property_notify() { return signal_property_notify_; }

    // The context menu (for tests and for pointing it elsewhere).
    Gtk::PopoverMenu& get_popover() { return popover_; }
    const Glib::RefPtr<Gio::SimpleActionGroup>& get_action_group() const { return actions_; }

private:
    void setup();
    void on_pressed(int n_press, double x, double y);
    void on_show_label();
    void on_large_icon();

    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gio::SimpleAction> large_icon_;
    Glib::RefPtr<Gio::SimpleAction> show_label_;
    Gtk::PopoverMenu popover_;
    Glib::RefPtr<Gtk::GestureClick> gesture_;
    sigc::signal<void(const std::string&)> signal_property_notify_;
};

// A flat button of an icon and a label for a toolbar (a "TavrinToolButton", below), named by its
// label for assistive technologies; it runs `action` ("group.name") when one is given.
Gtk::Button* tool_button(const char* action, const char* label, const char* tooltip, const char* icon);

// A builder over a view's .ui file, whose toolbar buttons are "TavrinToolButton"s: every view
// with a toolbar in its file builds it through here.
Glib::RefPtr<Gtk::Builder> tool_builder(const char* resource);

// "TavrinToolButton", a GtkButton that clicks at once on every activation. GTK's own button turns
// an activation that no key release ends (the accessibility bus's click action, a program's
// gtk_widget_activate) into a click 250 ms later and drops further activations meanwhile, so a
// quick second press of a list's Append added no row. The call registers the type; a .ui file
// names it once that is done (tool_builder does).
GType tool_button_get_type();

} // namespace Tavrin::Widgets
