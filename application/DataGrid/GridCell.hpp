#pragma once

#include "application/Widgets/RowText.hpp"

#include <gtkmm/box.h>
#include <gtkmm/editable.h>

#include <string>

namespace Tavrin::DataGrid {

// One cell of a grid: a label, with a text field made the first time the cell is edited. A grid
// makes a few hundred cells at once (GTK builds rows well past the visible ones), so a cell costs
// what a label costs until the user edits it.
//
// It edits as an editable label does: a primary click or Enter starts editing an editable cell,
// Enter takes the text, Escape puts the old text back, and leaving the field takes the text.
class GridCell : public Gtk::Box {
public:
    // `sized_by_column`: the cell's column has a fixed width, so the cell draws its text itself
    // (Widgets::RowText: measured from font metrics cached per font, laid out only when drawn) and
    // holds no widget until it is edited; the text is its accessible description. A label lays out
    // its whole text to be measured, in every row the list builds, and is a widget of its own.
    explicit GridCell(bool sized_by_column = false);

    // The text shown, or the text being typed while editing.
    Glib::ustring get_text() const;
    void set_text(const Glib::ustring& text);

    // Gives the cell one style class of a set (its value's kind), in place of the one it had;
    // none: nullptr. Rebinding a cell to a value of the same kind changes nothing.
    void set_kind_class(const char* css_class);

    bool get_editable() const { return editable_; }
    void set_editable(bool editable);
    // The text shown is only the beginning of a longer value: the cell is not edited in place,
    // which would store that beginning alone; the cell viewer edits the whole value.
    bool get_cut() const { return cut_; }
    void set_cut(bool cut);
    bool get_editing() const { return editing_; }
    // Shows the text field with the cell's text and focuses it (nothing when not editable).
    void start_editing();
    // Shows the label again: `commit` takes the typed text, otherwise the text before stays.
    void stop_editing(bool commit);

    // The text changed: set_text, typing, or a committed edit.
    sigc::signal<void()>& signal_changed() { return signal_changed_; }
    // Editing started or stopped (read get_editing()).
    sigc::signal<void()>& signal_editing() { return signal_editing_; }
    // A button was pressed on the cell (the button's number).
    sigc::signal<void(guint)>& signal_pressed() { return signal_pressed_; }

protected:
    // The text field editing shows, made on the first edit: a Gtk::Text here; a cell that needs
    // more (icons) makes another Gtk::Editable widget.
    virtual Gtk::Widget* make_field();
    // The field once made (null before).
    Gtk::Editable* get_field() const { return field_; }
    // A key pressed on the cell or its field, before the field sees it; true when taken.
    virtual bool on_key(guint keyval, Gdk::ModifierType state);

    // Sized by the column: the text, or the field while editing.
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                       int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    const char* shown_text() const;
    void show_text(const char* text);

    // Both belong to the box, which lets them go with itself.
    GtkWidget* label_ = nullptr; // a GtkLabel, when not sized by the column
    bool sized_by_column_ = false;
    Widgets::RowText row_text_; // the text shown, when sized by the column
    Gtk::Widget* field_widget_ = nullptr; // made on the first edit, kept (hidden) after it
    Gtk::Editable* field_ = nullptr;      // the same widget
    std::string kind_class_;
    bool editable_ = false;
    bool cut_ = false;
    bool editing_ = false;
    sigc::signal<void()> signal_changed_;
    sigc::signal<void()> signal_editing_;
    sigc::signal<void(guint)> signal_pressed_;
};

} // namespace Tavrin::DataGrid
