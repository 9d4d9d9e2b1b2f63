#pragma once

#include "application/DataGrid/GridCell.hpp"

#include <glibmm/extraclassinit.h>
#include <gtkmm/liststore.h>

#include <functional>

namespace Gtk { class Entry; }

namespace Tavrin::Objects::Table {

// A text cell of the designer's list pages. GTK builds every row of a short list at once, and an
// entry costs what many labels cost, so the cell draws its text and makes an entry on its first
// edit (the grid's cell, editing the same way: a click or Return starts, Return or leaving takes the
// text, Escape puts the text before back). F2 starts editing too, and typing a character starts
// it with that character in place of the text.
//
// A cell with an opener runs it on Ctrl+Return or from its entry's edit icon (a dialog that edits
// the row's value); a cell with choices shows them on Alt+Down or from its entry's arrow, and its
// entry completes what is typed from them. The cell and its entry carry the accessible name given.
// Every column of those pages has a fixed width, so the cell's text is sized by its column. Its CSS
// name is "listcell": as a "box" its style was matched against the theme's many box rules in each
// cell of every row the list builds.
class ListCell : public Glib::ExtraClassInit, public DataGrid::GridCell {
public:
    explicit ListCell(const Glib::ustring& name);

    void set_opener(std::function<void()> open) { open_ = std::move(open); }
    // A one-column text store.
    void set_choices(const Glib::RefPtr<Gtk::ListStore>& choices) { choices_ = choices; }
    // Starts editing and pops the choices up (nothing without choices).
    void show_choices();
    // The entry, once the cell was first edited (null before).
    Gtk::Entry* get_entry() const;

protected:
    Gtk::Widget* make_field() override;
    bool on_key(guint keyval, Gdk::ModifierType state) override;

private:
    void open();

    Glib::ustring name_;
    std::function<void()> open_;
    Glib::RefPtr<Gtk::ListStore> choices_;
};

} // namespace Tavrin::Objects::Table
