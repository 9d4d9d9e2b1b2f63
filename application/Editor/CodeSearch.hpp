#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/popover.h>
#include <gtksourceview/gtksource.h>
#include <sigc++/connection.h>

#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Editor {

class CodeView;
class SearchReplace;

// A search-and-replace bar of its own for a code view, placed wherever its owner likes: the same
// behaviour as the view's built-in bar, with its own search context (wrap-around on) and its
// options in a popover under the search entry (its options icon, or the menu key in the entry).
class CodeSearch : public Gtk::Box {
public:
    // The view must outlive the bar. `replace` shows the replace row and gives it the focus.
    CodeSearch(CodeView& view, bool replace);
    ~CodeSearch() override;
    CodeSearch(const CodeSearch&) = delete;
    CodeSearch& operator=(const CodeSearch&) = delete;

    // Shows or hides the replace row and focuses the replace (search) entry.
    void update_layout(bool replace);
    // Searches for `text` from the cursor, highlighting the matches.
    void set_search_string(const std::string& text);
    void highlight_none();

    GtkSourceSearchContext* get_search_context() const { return context_; }
    Gtk::Entry& get_search_entry() { return search_entry_; }
    Gtk::Entry& get_replace_entry() { return replace_entry_; }
    Gtk::Box& get_replace_row() { return replace_row_; }
    Gtk::Button& get_mode_button() { return mode_; }
    Gtk::Button& get_close_button() { return close_; }
    Gtk::Button& get_previous_button() { return previous_; }
    Gtk::Button& get_next_button() { return next_; }
    Gtk::Button& get_replace_button() { return replace_; }
    Gtk::Button& get_replace_all_button() { return replace_all_; }
    Gtk::Popover& get_options() { return options_; }
    SearchReplace& get_search() { return *search_; }

private:
    void show_options();

    CodeView& view_;
    GtkSourceSearchContext* context_ = nullptr;
    Gtk::Box mode_box_, rows_, close_box_, search_row_, replace_row_, options_box_;
    Gtk::Button mode_, close_, next_, previous_, replace_, replace_all_;
    Gtk::Entry search_entry_, replace_entry_;
    Gtk::Popover options_;
    Gtk::CheckButton match_case_, entire_word_, regex_, wrap_around_;
    std::unique_ptr<SearchReplace> search_;
    std::vector<sigc::connection> connections_;
};

} // namespace Tavrin::Editor
