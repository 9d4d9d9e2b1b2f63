#pragma once

#include "application/Contracts/ITextEditable.hpp"

#include <gdkmm/rectangle.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/celleditable.h>
#include <gtkmm/entry.h>

#include <optional>

namespace Tavrin::Widgets {

// A one-line entry with a small button beside it, made as an in-place cell editor: Return or Tab
// commits, Escape cancels (both end the editing), and the button asks the owner for more (a
// chooser, a larger editor) through signal_option_called() without ending the editing.
// The interface comes first so that it is known before the box creates the widget's type.
class EntryButtonBox : public Gtk::CellEditable, public Gtk::Box, public Contracts::ITextEditable {
public:
    // `area` sizes the editor (a cell's area); without it the box takes its natural size.
    explicit EntryButtonBox(const std::optional<Gdk::Rectangle>& area = std::nullopt);
    ~EntryButtonBox() override;

    using Gtk::Box::gobj;

    bool get_editing_canceled() const;
    // Notifies "editing-canceled" only when the value changes.
    void set_editing_canceled(bool canceled);

    std::string get_text() const override;
    void set_text(const std::string& text) override;
    bool get_editable() const override;
    void set_editable(bool editable) override;

    Gtk::Entry& get_entry() { return entry_; }
    Gtk::Button& get_button() { return button_; }

    sigc::signal<void(EntryButtonBox&)>& signal_option_called() { return signal_option_called_; }

protected:
    void start_editing_vfunc(const Glib::RefPtr<const Gdk::Event>& event) override;

private:
    bool on_entry_key_pressed(guint keyval, guint keycode, Gdk::ModifierType state);
    void finish_editing(bool canceled);

    Gtk::Entry entry_;
    Gtk::Button button_;
    sigc::signal<void(EntryButtonBox&)> signal_option_called_;
};

} // namespace Tavrin::Widgets
