#pragma once

#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/textbuffer.h>
#include <gtkmm/textview.h>

#include <string>

namespace Tavrin::Widgets {

// A monospaced, editable plain-text area with unlimited undo, for free text in forms and dialogs.
// Tab moves the focus rather than inserting a tab. Stands in other .ui files as a GtkBox taken with
// Gtk::Builder::get_widget_derived<PlainTextView>.
class PlainTextView : public Gtk::Box {
public:
    PlainTextView();
    PlainTextView(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~PlainTextView() override;

    const Glib::RefPtr<Gtk::TextBuffer>& get_buffer() const { return buffer_; }
    Gtk::TextView& get_view() { return view_; }

    // The text without leading and trailing white space.
    std::string get_text() const;
    // Replaces the whole text as one ordinary edit (undo brings the old text back); notifies "text".
    void set_text(const std::string& text);
    // The selected text, or the whole text when nothing is selected; stripped like get_text().
    std::string get_selection() const;
    void select_all();

    // After every change of the buffer: typing, undo, set_text.
    sigc::signal<void()>& signal_changed() { return signal_changed_; }
    // A property ("text") was written.
    sigc::signal<void(const std::string&)>& signal_property_notify() { return signal_property_notify_; }

private:
    void build();

    Glib::RefPtr<Gtk::TextBuffer> buffer_;
    Gtk::TextView view_;
    sigc::signal<void()> signal_changed_;
    sigc::signal<void(const std::string&)> signal_property_notify_;
};

} // namespace Tavrin::Widgets
