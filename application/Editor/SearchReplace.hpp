#pragma once

#include <gdkmm/enums.h>
#include <gtksourceview/gtksource.h>
#include <sigc++/connection.h>

#include <string>
#include <vector>

namespace Glib { class ustring; }
namespace Gtk { class Button; class Entry; }

namespace Tavrin::Editor {

// What both search bars do (the code view's own and the stand-alone CodeSearch): searching as the
// user types, next and previous match, replace one and replace all, over one search context of the
// editor's buffer. The bar owns the widgets; this class connects to them and keeps their states.
//
// Keys: in the search entry Return (next), Shift+Return and Up (previous), Down (next), Tab (to the
// replace entry) and Escape (to the editor); in the replace entry, while there is a search text,
// Up, Down, Tab (to the search entry) and Escape; Return in the replace entry replaces.
class SearchReplace {
public:
    struct Parts {
        GtkSourceView* editor = nullptr;
        GtkSourceSearchContext* context = nullptr;
        Gtk::Entry* search = nullptr;
        Gtk::Entry* replace = nullptr;
        Gtk::Button* previous = nullptr;
        Gtk::Button* next = nullptr;
        Gtk::Button* replace_one = nullptr;
        Gtk::Button* replace_all = nullptr;
    };

    explicit SearchReplace(const Parts& parts);
    ~SearchReplace();
    SearchReplace(const SearchReplace&) = delete;
    SearchReplace& operator=(const SearchReplace&) = delete;

    // The search entry changed: takes its text (turning case-sensitive on for a text with both
    // upper- and lower-case letters), searches from the cursor and updates the buttons.
    void search_text_changed();
    // Selects the first match from the cursor, else from the start; without a match the cursor
    // goes to the end. False without a match, and for an empty text or buffer.
    bool search();
    // Selects the match after (before) the selection, wrapping around when the option is on.
    void next();
    void previous();
    // Replaces the match the cursor stands at and selects the following one; with the cursor
    // elsewhere only selects the next match.
    void replace();
    // Replaces every match as one undo step; the number replaced.
    unsigned replace_all();

    void update_replace_buttons(bool found);
    void update_arrows();

    GtkSourceSearchSettings* get_settings() const;
    // Whether the last search found a match.
    bool get_found() const { return found_; }

private:
    bool on_search_key(unsigned keyval, Gdk::ModifierType state);
    bool on_replace_key(unsigned keyval);
    GtkTextBuffer* buffer() const;
    unsigned replace_all_in_one_edit(const Glib::ustring& replacement, GError** error);
    void select(GtkTextIter* start, GtkTextIter* end);
    void focus_editor();

    Parts parts_;
    bool found_ = false;
    std::vector<sigc::connection> connections_;
};

} // namespace Tavrin::Editor
