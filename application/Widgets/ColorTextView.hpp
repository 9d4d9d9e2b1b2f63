#pragma once

#include "core/Contracts/Log/LogLevel.hpp"

#include <gtkmm/box.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/textview.h>
#include <gtkmm/togglebutton.h>

#include <string>

namespace Tavrin::Widgets {

class Toolbar;

// The message log of the views that run SQL: a read-only text area to which lines are appended,
// each a time stamp and a message in the colour of a log level, with a small toolbar that clears
// the log and switches word wrapping. Messages are plain text, whatever they hold: statement texts
// and server errors with "<" or "&" are shown as written.
//
// Built from "/app/ui/Widgets/color_text_view.ui". Stands in other .ui files as a GtkBox taken
// with Gtk::Builder::get_widget_derived<ColorTextView>, or is made with Gtk::make_managed.
class ColorTextView : public Gtk::Box {
public:
    using LogLevel = Verdane::Contracts::Log::LogLevel;

    ColorTextView();
    ColorTextView(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~ColorTextView() override;
    ColorTextView(const ColorTextView&) = delete;
    ColorTextView& operator=(const ColorTextView&) = delete;

    // Appends one line "HH:MM:SS.mmm   message" in the level's colour (risky red, plain blue,
    // debug green, any other value black) and scrolls it into view.
    void append_colored_text(LogLevel level, const std::string& message);

    // The clear button: removes every line.
    void button_clear_clicked_handler();
    // The wrap button: wraps at word boundaries while it is active, not at all otherwise.
    void linewrap_changed_handler();

    Gtk::TextView& get_editor_message() { return *editor_message_; }
    Toolbar& get_toolbar() { return *toolbar_; }
    Gtk::Button& get_clear_button() { return *button_clear_; }
    Gtk::ToggleButton& get_wrap_button() { return *button_wrap_; }

private:
    void build();
    // Brings the last line into view over the next frames.
    void scroll_to_end();
    bool on_tick(const Glib::RefPtr<Gdk::FrameClock>& clock);

    Gtk::TextView* editor_message_ = nullptr;
    Toolbar* toolbar_ = nullptr;
    Gtk::Button* button_clear_ = nullptr;
    Gtk::ToggleButton* button_wrap_ = nullptr;
    Glib::RefPtr<Gtk::Adjustment> vadjustment_;
    guint tick_id_ = 0;
    int frames_ = 0;
    int stable_frames_ = 0;
    double last_upper_ = -1;
};

} // namespace Tavrin::Widgets
