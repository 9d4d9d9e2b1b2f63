#pragma once

#include "core/Foundation/AsyncFwd.hpp"

#include <gtkmm/dropdown.h>
#include <glibmm/object.h>
#include <gtkmm/stringlist.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class ComboBoxText;
class Widget;
}

namespace Tavrin::Contracts { class IMetaLoader; }

namespace Tavrin::Objects::PageRows {

// One entry of a list page as SQL text (an index's column, a routine's parameter). Cells change
// the text in place, so a row being typed into is never rebuilt under the cursor.
class TextEntry : public Glib::Object {
public:
    static Glib::RefPtr<TextEntry> create(const std::string& text);
    std::string text;

protected:
    TextEntry() = default;
};

// Rows of a designer page's preferences group, built in code.

// A text combo box (id column 0) named `label` for assistive technologies.
Gtk::ComboBoxText* combo(const char* label);

// A row titled `title` (plain text) with `suffix` at its end and `prefix` before the title (a
// radio button); the prefix, else the suffix, is what activating the row activates. Added to a
// preferences group, or to an expander row when `in_expander`.
GtkWidget* add_row(GtkWidget* parent, const char* title, Gtk::Widget* suffix, Gtk::Widget* prefix = nullptr,
                   bool in_expander = false);

// A choice among many names (a schema's tables or triggers): a drop-down over a string list,
// searched by typing. Unlike a combo box it makes no widget per name, so thousands fill at once.
class NameChoice : public Gtk::DropDown {
public:
    explicit NameChoice(const char* label);
    const Glib::RefPtr<Gtk::StringList>& get_names() const { return names_; }
    // The chosen name, "" for none.
    std::string get_active_id() const;
    // Chooses `name`; false (and the choice kept) when the list lacks it.
    bool set_active_id(const std::string& name);
    ~NameChoice() override;
    // Replaces the names at once (one change for the whole list).
    void set_names(const std::vector<Glib::ustring>& names);
    // Replaces the names with the first `slice` of them, and puts the rest in from the next frame
    // on (idle turns while the choice is not realized), as many slices a turn as fit in
    // `slices_turn_us`: thousands of names cost a turn of the main loop no more than a few
    // hundred. Choosing a name not in yet puts the names up to it in first.
    void set_names_by_slices(std::vector<Glib::ustring> names);
    // Every name of the last fill is in the list.
    bool get_filled() const { return next_ >= pending_.size(); }
    static constexpr std::size_t slice = 500;
    // The main thread's time a frame's slices may take (microseconds).
    static constexpr gint64 slices_turn_us = 8000;
    void append_name(const Glib::ustring& name) { names_->append(name); }
    // A change of the choice comes from set_names (the first name taken), not from a pick.
    bool get_filling() const { return filling_ > 0; }
    Glib::SignalProxyProperty signal_changed() { return property_selected().signal_changed(); }

private:
    // Appends the next `count` names waiting (at most what waits).
    void append_pending(std::size_t count);
    // Appends slices for one turn; false once every name is in.
    bool append_slices();
    void stop_slices();
    // No slices pending, no source for them (the callers removed or end it).
    void forget_slices();

    Glib::RefPtr<Gtk::StringList> names_;
    int filling_ = 0;
    std::vector<Glib::ustring> pending_; // the last fill by slices
    std::size_t next_ = 0;               // the first of them not in the list yet
    guint tick_ = 0;
    guint idle_ = 0;
};

// Fills `choice` from column `column` of `sql` read in the background, then completes `callback`
// (with the query's error, which is also shown over the choice). Nothing happens to the choice once
// `alive` expired. `with_empty` puts an empty name first (none chosen).
// `by_slices`: the names go in through set_names_by_slices (the callback comes after the first).
void fill_names_async(const Contracts::IMetaLoader& loader, NameChoice& choice, const std::string& sql, unsigned column,
                      std::weak_ptr<int> alive, Verdane::AsyncCallback callback, bool with_empty = false,
                      bool by_slices = false);
// The same with the names handed to `take` (which puts them in, the choice made once the list is
// there, without the change counting as the user's); a failure is shown over `place`. `beside`:
// read on a second session (IMetaLoader::column_texts_beside_async).
void read_names_async(const Contracts::IMetaLoader& loader, Gtk::Widget& place, const std::string& sql, unsigned column,
                      std::weak_ptr<int> alive,
                      std::function<void(std::vector<Glib::ustring>, const Verdane::AsyncResultPtr&)> take,
                      bool beside = false);

} // namespace Tavrin::Objects::PageRows
