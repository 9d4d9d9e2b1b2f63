/*
 * Holds the general preferences as typed fields, reachable directly or by name through the
 * property table. The inline setters leave comparing and notifying to update(), while the
 * date-time has a setter of its own because it is compared by identity. Fields start from the
 * initializers below, except the date-time, which the constructor fills.
 */
#pragma once

#include "Providers/Contract/PropertyObject.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavrin::Verdane::Contracts::Setting {

// The general section: main window geometry, interface language, colour scheme, toolbars,
// snippet storage and the news feed.
// Stored under "general" in the preferences file; setters notify only on a change.
class GeneralSetting : public PropertyObject {
public:
    static constexpr const char* section_name = "general";

    GeneralSetting();
    static std::shared_ptr<GeneralSetting> create() { return std::make_shared<GeneralSetting>(); }

    const PropertyTable& property_table() const override;

    int get_window_left() const { return window_left_; }
    // Signed, so a position left of the origin survives saving: -8 is written as -8, wraps to 64
    // unsigned bits on reading and is cast back to -8.
    void set_window_left(int value) { update(window_left_, value, "window-left"); }
    int get_window_top() const { return window_top_; }
    void set_window_top(int value) { update(window_top_, value, "window-top"); }
    int get_window_width() const { return window_width_; }
    void set_window_width(int value) { update(window_width_, value, "window-width"); }
    int get_window_height() const { return window_height_; }
    void set_window_height(int value) { update(window_height_, value, "window-height"); }
    int get_window_state() const { return window_state_; }
    void set_window_state(int value) { update(window_state_, value, "window-state"); }
    unsigned get_user_locale() const { return user_locale_; }
    // Reading keeps the low bits of a number too wide for the field: with a 32-bit unsigned, -1 in
    // the file becomes 4294967295.
    void set_user_locale(unsigned value) { update(user_locale_, value, "user-locale"); }
    unsigned get_color_scheme() const { return color_scheme_; }
    void set_color_scheme(unsigned value) { update(color_scheme_, value, "color-scheme"); }
    // The reference follows the field, so after set_broadcasting() it shows the new time. Copy the
    // value to keep the old one.
    const Glib::DateTime& get_broadcasting() const { return broadcasting_; }
    // Compared by identity: another object for the same instant still notifies.
    void set_broadcasting(const Glib::DateTime& value);
    const std::string& get_titlebar_background() const { return titlebar_background_; }
    void set_titlebar_background(const std::string& value) { update(titlebar_background_, value, "titlebar-background"); }
    bool get_toolbar_main_icon() const { return toolbar_main_icon_; }
    void set_toolbar_main_icon(bool value) { update(toolbar_main_icon_, value, "toolbar-main-icon"); }
    bool get_toolbar_main_text() const { return toolbar_main_text_; }
    void set_toolbar_main_text(bool value) { update(toolbar_main_text_, value, "toolbar-main-text"); }
    bool get_toolbar_minor_text() const { return toolbar_minor_text_; }
    void set_toolbar_minor_text(bool value) { update(toolbar_minor_text_, value, "toolbar-minor-text"); }
    unsigned get_snippet_mode() const { return snippet_mode_; }
    void set_snippet_mode(unsigned value) { update(snippet_mode_, value, "snippet-mode"); }
    bool get_check_updates_on_startup() const { return check_updates_on_startup_; }
    void set_check_updates_on_startup(bool value) { update(check_updates_on_startup_, value, "check-updates-on-startup"); }
    // The user's consent to usage reports; off until the user turns it on.
    bool get_usage_report() const { return usage_report_; }
    // On loading, JSON true or a nonzero number turns this on. A text does not, not even "true",
    // which reads as false.
    void set_usage_report(bool value) { update(usage_report_, value, "usage-report"); }

private:
    int window_left_ = 0;
    int window_top_ = 0;
    int window_width_ = 0;
    int window_height_ = 0;
    int window_state_ = 0;
    unsigned user_locale_ = 0;
    unsigned color_scheme_ = 0;
    // Has no initializer here because the constructor sets it to the epoch. Another constructor
    // would have to do the same, or the field would start unset and be written as an empty text.
    Glib::DateTime broadcasting_;
    std::string titlebar_background_ = "none";
    bool toolbar_main_icon_ = false;
    bool toolbar_main_text_ = true;
    bool toolbar_minor_text_ = true;
    // The one number here that does not start at 0. A missing "snippet-mode" member leaves 1 in
    // place, while a member of the wrong kind, such as a text, sets 0.
    unsigned snippet_mode_ = 1;
    bool check_updates_on_startup_ = false;
    bool usage_report_ = false;
};

} // namespace Tavrin::Verdane::Contracts::Setting
