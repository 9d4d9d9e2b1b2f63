/*
 * Drives a search-and-replace bar on top of a GtkSourceSearchContext. Typing updates the context's
 * settings, search() then selects a match, and the buttons are switched to suit the result. No
 * search position is stored: each step starts from the buffer's cursor or selection, so whatever
 * moves those also moves the search. Replacing all matches takes another path, worked out on a
 * copy of the text and normally written back as a single edit.
 */
#include "application/Editor/SearchReplace.hpp"

#include <gdk/gdkkeysyms.h>
#include <glibmm/ustring.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerkey.h>

#include <algorithm>
#include <string_view>

namespace Tavrin::Editor {

namespace {

// A key controller that sees the entry's keys before its text does (the text consumes Return,
// Tab and the arrows itself).
void on_keys(Gtk::Entry& entry, std::vector<sigc::connection>& connections,
             const sigc::slot<bool(guint, guint, Gdk::ModifierType)>& handler) {
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The entry keeps the controller for as long as it lives, so the stored connection is what
    // allows the handler to be cut off earlier. A handler that returns true stops the key from
    // reaching the text.
    connections.push_back(keys->signal_key_pressed().connect(handler, false));
    entry.add_controller(keys);
}

} // namespace

// Every handler captures `this`, so each connection is kept for the destructor to cut.
SearchReplace::SearchReplace(const Parts& parts) : parts_(parts) {
    connections_.push_back(parts_.search->signal_changed().connect([this] { search_text_changed(); }));
    connections_.push_back(parts_.next->signal_clicked().connect([this] { next(); }));
    connections_.push_back(parts_.previous->signal_clicked().connect([this] { previous(); }));
    connections_.push_back(parts_.replace_one->signal_clicked().connect([this] { replace(); }));
    connections_.push_back(parts_.replace_all->signal_clicked().connect([this] { replace_all(); }));
    // Return in the replace entry arrives here: on_replace_key leaves that key alone, and the
    // entry then emits activate.
    connections_.push_back(parts_.replace->signal_activate().connect([this] { replace(); }));
    on_keys(*parts_.search, connections_, [this](guint keyval, guint, Gdk::ModifierType state) {
        return on_search_key(keyval, state);
    });
    on_keys(*parts_.replace, connections_, [this](guint keyval, guint, Gdk::ModifierType) {
        return on_replace_key(keyval);
    });
}

// The widgets can outlive this object, and a signal after its end would call into freed memory.
SearchReplace::~SearchReplace() {
    for (auto& c : connections_) c.disconnect();
}

// Borrowed from the context; do not unref.
GtkSourceSearchSettings* SearchReplace::get_settings() const {
    return gtk_source_search_context_get_settings(parts_.context);
}

// Taken from the context and not from the view, which may be showing a different buffer (see
// select).
GtkTextBuffer* SearchReplace::buffer() const { return GTK_TEXT_BUFFER(gtk_source_search_context_get_buffer(parts_.context)); }

void SearchReplace::search_text_changed() {
    const Glib::ustring text = parts_.search->get_text();
    GtkSourceSearchSettings* settings = get_settings();
    // The settings come before search(), which reads the text from them and not from the entry.
    // For the case rule below, "Foo" turns case sensitivity on, while "foo", "FOO" and "123" leave
    // it as it is.
    gtk_source_search_settings_set_search_text(settings, text.empty() ? nullptr : text.c_str());
    // Smart case: a text with both upper- and lower-case letters is meant as written.
    if (!gtk_source_search_settings_get_case_sensitive(settings) && text != text.uppercase() && text != text.lowercase())
        gtk_source_search_settings_set_case_sensitive(settings, TRUE);
    // search() moves the selection, and update_arrows() looks outward from that selection, so the
    // order matters.
    update_replace_buttons(search());
    update_arrows();
}

// `start` becomes the cursor and `end` the other side of the selection. The cursor thus stands at
// the start of the match, so search() finds the same match again as the user types on, and
// replace() can act on it directly.
void SearchReplace::select(GtkTextIter* start, GtkTextIter* end) {
    GtkTextBuffer* buf = buffer();
    gtk_text_buffer_select_range(buf, start, end);
    // A view that shows a stand-in while its file loads has nothing to scroll to.
    if (gtk_text_view_get_buffer(GTK_TEXT_VIEW(parts_.editor)) == buf)
        gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(parts_.editor), gtk_text_buffer_get_insert(buf), 0.0, FALSE, 0.0, 0.0);
}

// Selects the first match at or after the cursor, else the first one in the buffer, whatever the
// wrap-around setting says. The result is returned and also kept in found_.
bool SearchReplace::search() {
    GtkSourceSearchContext* context = parts_.context;
    gtk_source_search_context_set_highlight(context, FALSE);
    GtkTextBuffer* buf = buffer();
    const char* text = gtk_source_search_settings_get_search_text(get_settings());
    // Leaves with highlighting off and the normal icon: an empty search is not shown as a failed
    // one.
    if (gtk_text_buffer_get_char_count(buf) == 0 || !text || !*text) {
        g_debug("Can't search anything in an inexistant buffer and/or without anything to search.");
        parts_.search->set_icon_from_icon_name("edit-find-symbolic", Gtk::Entry::IconPosition::PRIMARY);
        found_ = false;
        return false;
    }
    gtk_source_search_context_set_highlight(context, TRUE);
    GtkTextIter cursor, start, end;
    gtk_text_buffer_get_iter_at_mark(buf, &cursor, gtk_text_buffer_get_insert(buf));
    bool found = gtk_source_search_context_forward(context, &cursor, &start, &end, nullptr);
    if (!found) {
        // Nothing from the cursor on, so a second try covers the text before it.
        gtk_text_buffer_get_start_iter(buf, &cursor);
        found = gtk_source_search_context_forward(context, &cursor, &start, &end, nullptr);
    }
    if (found) {
        select(&start, &end);
        parts_.search->set_icon_from_icon_name("edit-find-symbolic", Gtk::Entry::IconPosition::PRIMARY);
    } else {
        g_debug("Not found: \"%s\"", text);
        // Placing the cursor also drops the selection of an earlier match. From the end of the
        // buffer, the next search finds nothing ahead and goes on to the try from the top.
        gtk_text_buffer_get_end_iter(buf, &end);
        gtk_text_buffer_place_cursor(buf, &end);
        parts_.search->set_icon_from_icon_name("dialog-error-symbolic", Gtk::Entry::IconPosition::PRIMARY);
    }
    found_ = found;
    return found;
}

// The entry is checked as well as `found`, so an empty search text keeps both buttons off.
void SearchReplace::update_replace_buttons(bool found) {
    const bool can = found && !parts_.search->get_text().empty();
    parts_.replace_one->set_sensitive(can);
    parts_.replace_all->set_sensitive(can);
}

// Probes for a match on either side of the selection without moving it; the iterators found are
// thrown away. Call it after anything that changes the selection or the text.
void SearchReplace::update_arrows() {
    if (parts_.search->get_text().empty()) {
        parts_.next->set_sensitive(false);
        parts_.previous->set_sensitive(false);
        return;
    }
    GtkTextBuffer* buf = buffer();
    GtkTextIter sel_start, sel_end, start, end;
    gtk_text_buffer_get_selection_bounds(buf, &sel_start, &sel_end);
    // With the selection at the very end of the buffer there is nothing ahead, and the context is
    // not asked. The line below does the same for the start.
    parts_.next->set_sensitive(!gtk_text_iter_is_end(&sel_end) && gtk_source_search_context_forward(parts_.context, &sel_end, &start, &end, nullptr));
    parts_.previous->set_sensitive(!gtk_text_iter_is_start(&sel_start) && gtk_source_search_context_backward(parts_.context, &sel_start, &start, &end, nullptr));
}

void SearchReplace::next() {
    GtkTextBuffer* buf = buffer();
    GtkTextIter sel_start, sel_end, start, end;
    gtk_text_buffer_get_selection_bounds(buf, &sel_start, &sel_end);
    // Starts at the end of the selection so that the current match is passed over. With matches at
    // 0, 2 and 4, each one character long, and 2..3 selected, the search starts at 3 and finds 4.
    bool found = gtk_source_search_context_forward(parts_.context, &sel_end, &start, &end, nullptr);
    if (!found && gtk_source_search_settings_get_wrap_around(get_settings())) {
        GtkTextIter first;
        gtk_text_buffer_get_start_iter(buf, &first);
        found = gtk_source_search_context_forward(parts_.context, &first, &start, &end, nullptr);
    }
    // Without a match the selection stays where it was.
    if (found) select(&start, &end);
    update_arrows();
}

void SearchReplace::previous() {
    GtkTextBuffer* buf = buffer();
    GtkTextIter sel_start, sel_end, start, end;
    gtk_text_buffer_get_selection_bounds(buf, &sel_start, &sel_end);
    // The mirror of next(): looks back from the start of the selection, so that the selected match
    // is not found again.
    bool found = gtk_source_search_context_backward(parts_.context, &sel_start, &start, &end, nullptr);
    if (!found && gtk_source_search_settings_get_wrap_around(get_settings())) {
        GtkTextIter last;
        gtk_text_buffer_get_end_iter(buf, &last);
        found = gtk_source_search_context_backward(parts_.context, &last, &start, &end, nullptr);
    }
    if (found) select(&start, &end);
    update_arrows();
}

// Replaces the match at the cursor, or only selects the next one. In "x foo foo" with the cursor
// at 0, searching for "foo" gives the range 0..5, which is no match, so the text stays and 2..5 is
// selected. The next call starts at 2, and the range 2..5 is replaced.
void SearchReplace::replace() {
    GtkTextBuffer* buf = buffer();
    GtkTextIter cursor, start, end;
    gtk_text_buffer_get_iter_at_mark(buf, &cursor, gtk_text_buffer_get_insert(buf));
    // No second try from the top here: without a match after the cursor nothing changes.
    if (!gtk_source_search_context_forward(parts_.context, &cursor, &start, &end, nullptr)) return;
    // The cursor's place before the match is selected: the context replaces only when the range
    // from it to the match's end is exactly a match, that is when the cursor stood at its start.
    GtkTextMark* from = gtk_text_buffer_create_mark(buf, nullptr, &cursor, TRUE);
    select(&start, &end);
    // `cursor` is read back from the mark, which keeps its place whatever handlers do while the
    // selection moves.
    gtk_text_buffer_get_iter_at_mark(buf, &cursor, from);
    // An unnamed mark stays in the buffer until it is deleted.
    gtk_text_buffer_delete_mark(buf, from);

    const Glib::ustring replacement = parts_.replace->get_text();
    GError* error = nullptr;
    gtk_source_search_context_replace(parts_.context, &cursor, &end, replacement.c_str(), -1, &error);
    // On an error the match stays selected and the buttons keep their state.
    if (error) {
        g_critical("%s", error->message);
        g_error_free(error);
        return;
    }
    const char* text = gtk_source_search_settings_get_search_text(get_settings());
    // Selects the following match, or the first from the top, so that repeated presses work
    // through the text.
    update_replace_buttons(search());
    update_arrows();
    g_debug("Replace \"%s\" with \"%s\"", text ? text : "", replacement.c_str());
}

// Returns the number of replacements, or 0 after an error.
unsigned SearchReplace::replace_all() {
    const Glib::ustring replacement = parts_.replace->get_text();
    GError* error = nullptr;
    const unsigned count = replace_all_in_one_edit(replacement, &error);
    if (error) {
        g_critical("%s", error->message);
        g_error_free(error);
        return 0;
    }
    update_arrows();
    // Both replace buttons stay off until a later search() finds something.
    update_replace_buttons(false);
    return count;
}

// The search context replaces match by match, each an edit of its own inside one user action: the
// view lays out the cursor's line after each one, and so does undoing them, one by one (100,000
// matches took seconds each way). The same replacement is made on a copy of the text, away from any
// view, and what changed goes into the buffer as one edit: the range from the first byte that
// differs to the last. Bytes the loader could not decode carry a tag that saving reads; a range
// holding them is left to the context, which keeps them.
unsigned SearchReplace::replace_all_in_one_edit(const Glib::ustring& replacement, GError** error) {
    GtkTextBuffer* buf = buffer();
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buf, &start, &end);
    // TRUE includes hidden characters, so that characters counted in `before` can serve as offsets
    // into the buffer.
    char* before = gtk_text_buffer_get_text(buf, &start, &end, TRUE);
    GtkSourceBuffer* copy = gtk_source_buffer_new(nullptr);
    // Switched off before the text goes in, so the copy records no undo history for its many small
    // edits.
    gtk_text_buffer_set_enable_undo(GTK_TEXT_BUFFER(copy), FALSE);
    gtk_text_buffer_set_text(GTK_TEXT_BUFFER(copy), before, -1);
    // Uses the same settings object as the real context, so the copy is searched by the same text
    // and options.
    GtkSourceSearchContext* context = gtk_source_search_context_new(copy, get_settings());
    gtk_source_search_context_set_highlight(context, FALSE);
    const unsigned count = gtk_source_search_context_replace_all(context, replacement.c_str(), -1, error);
    g_object_unref(context);
    char* after = nullptr;
    if (count > 0) {
        gtk_text_buffer_get_bounds(GTK_TEXT_BUFFER(copy), &start, &end);
        after = gtk_text_buffer_get_text(GTK_TEXT_BUFFER(copy), &start, &end, TRUE);
    }
    g_object_unref(copy);
    // No replacements: the real buffer is not touched and gains no undo step.
    if (!after) {
        g_free(before);
        return count;
    }

    // The bytes both texts share at their start and at their end, cut at whole characters.
    const std::string_view old_text(before), new_text(after);
    // Worked through for "a cat b" turned into "a cow b": head is 3 ("a c") and tail is 2 (" b"),
    // so only characters 3..5, "at", are replaced, by "ow".
    std::size_t head = 0;
    while (head < old_text.size() && head < new_text.size() && old_text[head] == new_text[head]) ++head;
    // UTF-8 continuation bytes have the form 10xxxxxx. "é" (C3 A9) and "è" (C3 A8) share their
    // first byte, so head stops at 1, inside the character, and is moved back to 0. The tail is
    // trimmed in the same way, since a cut there would split a character.
    const auto inside_character = [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; };
    while (head > 0 && head < old_text.size() && inside_character(old_text[head])) --head;
    std::size_t tail = 0;
    // The tail may only use what the head left of the shorter text. For "aa" turned into "a", head
    // is 1 and this is 0; without the limit the "a" would count twice and the length of `middle`
    // would wrap.
    const std::size_t most = std::min(old_text.size(), new_text.size()) - head;
    while (tail < most && old_text[old_text.size() - 1 - tail] == new_text[new_text.size() - 1 - tail]) ++tail;
    while (tail > 0 && inside_character(old_text[old_text.size() - tail])) --tail;

    GtkTextIter from, to;
    // Head and tail count bytes while buffer offsets count characters, hence the conversion for
    // both ends.
    gtk_text_buffer_get_iter_at_offset(buf, &from, static_cast<int>(g_utf8_strlen(before, static_cast<gssize>(head))));
    gtk_text_buffer_get_iter_at_offset(
        buf, &to, static_cast<int>(g_utf8_strlen(before, static_cast<gssize>(old_text.size() - tail))));
    GtkTextTag* undecoded = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buf), "invalid-char-style");
    bool keeps_bytes = false;
    if (undecoded) {
        // The toggle search only looks past its starting point, so a tag already in force at
        // `from` is tested separately. A toggle exactly at `to` lies outside the range.
        GtkTextIter toggle = from;
        keeps_bytes = gtk_text_iter_has_tag(&toggle, undecoded) ||
                      (gtk_text_iter_forward_to_tag_toggle(&toggle, undecoded) && gtk_text_iter_compare(&toggle, &to) < 0);
    }
    unsigned replaced = count;
    if (keeps_bytes) {
        // Runs on the real buffer, and its own count is the one returned.
        replaced = gtk_source_search_context_replace_all(parts_.context, replacement.c_str(), -1, error);
    } else {
        const std::string_view middle = new_text.substr(head, new_text.size() - tail - head);
        // The user action joins the deletion and the insertion into one undo step.
        gtk_text_buffer_begin_user_action(buf);
        gtk_text_buffer_delete(buf, &from, &to);
        // gtk_text_buffer_delete sets `from` to the place of the deletion, so it can be used again
        // here. The length is given because `middle` is a view into `after` and does not end where
        // its data does.
        gtk_text_buffer_insert(buf, &from, middle.data(), static_cast<int>(middle.size()));
        gtk_text_buffer_end_user_action(buf);
    }
    // Freed only now, as old_text, new_text and `middle` all point into these two strings.
    g_free(before);
    g_free(after);
    return replaced;
}

void SearchReplace::focus_editor() { gtk_widget_grab_focus(GTK_WIDGET(parts_.editor)); }

// Returning true keeps the key from the entry; false lets it go on as usual.
bool SearchReplace::on_search_key(unsigned keyval, Gdk::ModifierType state) {
    // Tests the shift bit alone, so other modifiers held at the same time make no difference.
    const bool shift = (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
    switch (keyval) {
    case GDK_KEY_Tab:
        // A hidden replace row leaves Tab to move the focus as usual (to the buttons).
        return parts_.replace->get_mapped() && parts_.replace->grab_focus();
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        if (shift) previous();
        else next();
        return true;
    case GDK_KEY_Up: previous(); return true;
    case GDK_KEY_Down: next(); return true;
    // Moves the focus only; the selected match and the highlighting stay.
    case GDK_KEY_Escape: focus_editor(); return true;
    default: return false;
    }
}

bool SearchReplace::on_replace_key(unsigned keyval) {
    // With nothing to search for, every key, Tab and Escape included, keeps its usual effect.
    if (parts_.search->get_text().empty()) return false;
    switch (keyval) {
    case GDK_KEY_Tab:
        // The counterpart of Tab in on_search_key: while the replace entry is shown, Tab goes back
        // and forth between the two.
        parts_.search->grab_focus();
        return true;
    case GDK_KEY_Escape: focus_editor(); return true;
    case GDK_KEY_Up: previous(); return true;
    case GDK_KEY_Down: next(); return true;
    default: return false;
    }
}

} // namespace Tavrin::Editor
