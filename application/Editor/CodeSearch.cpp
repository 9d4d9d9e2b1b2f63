/*
 * Builds a search-and-replace bar around the buffer of an existing code view. The bar creates its
 * own search context, ties the option check buttons to that context's settings with two-way
 * bindings, and hands the context, entries and buttons to a SearchReplace. The context has to
 * exist before the bindings and before SearchReplace. The destructor therefore goes the other way:
 * signals first, then SearchReplace, the popover and last the context.
 */
#include "application/Editor/CodeSearch.hpp"

#include "application/Editor/CodeView.hpp"
#include "application/Editor/SearchReplace.hpp"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/eventcontrollerkey.h>

namespace Tavrin::Editor {

namespace {

// The button shows only an icon, so the tooltip text also becomes its accessible label; otherwise
// a screen reader would have no name for it.
void tight_button(Gtk::Button& button, const char* icon, const char* tooltip) {
    button.set_icon_name(icon);
    button.add_css_class("tight-button");
    button.set_tooltip_text(tooltip);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, tooltip, -1);
}

void tight_entry(Gtk::Entry& entry, const char* accessible_name) {
    entry.add_css_class("tight-entry");
    // GTK counts characters here, not bytes, and cuts longer text, so a very long string given to
    // set_search_string() is searched for only by its first 4096 characters.
    entry.set_max_length(4096);
    entry.set_width_chars(33);
    gtk_accessible_update_property(GTK_ACCESSIBLE(entry.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, accessible_name, -1);
}

} // namespace

CodeSearch::CodeSearch(CodeView& view, bool replace)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL), view_(view), mode_box_(Gtk::Orientation::VERTICAL, 5),
      rows_(Gtk::Orientation::VERTICAL, 5), close_box_(Gtk::Orientation::VERTICAL, 5),
      search_row_(Gtk::Orientation::HORIZONTAL, 5), replace_row_(Gtk::Orientation::HORIZONTAL, 5),
      options_box_(Gtk::Orientation::VERTICAL, 5) {
    // Without settings passed in, the context makes its own, so options changed in this bar do not
    // touch the context that CodeView creates for its built-in bar. The reference is released in
    // the destructor.
    context_ = gtk_source_search_context_new(view_.get_buffer(), nullptr);
    GtkSourceSearchSettings* settings = gtk_source_search_context_get_settings(context_);
    // Set before the bindings are made, so that the wrap-around button starts out checked.
    gtk_source_search_settings_set_wrap_around(settings, TRUE);

    tight_button(mode_, "media-playback-start-symbolic", replace ? _("Toggle search mode") : _("Toggle replace mode"));
    mode_box_.append(mode_);

    tight_entry(search_entry_, _("Search"));
    search_entry_.set_placeholder_text(_("Search normal | regex expression"));
    search_entry_.set_tooltip_text(_("Search normal | regex expression\n\nNormal: keyword\nExtension: \\n, \\r, \\t\nRegex: (\\w+)"));
    search_entry_.set_icon_from_icon_name("edit-find-symbolic", Gtk::Entry::IconPosition::PRIMARY);
    search_entry_.set_icon_from_icon_name("applications-system-symbolic", Gtk::Entry::IconPosition::SECONDARY);
    search_entry_.set_icon_tooltip_text(_("Search options, default: wrap around"), Gtk::Entry::IconPosition::SECONDARY);
    tight_button(previous_, "go-up-symbolic", _("Previous match"));
    previous_.set_sensitive(false);
    tight_button(next_, "go-down-symbolic", _("Next match"));
    search_row_.append(search_entry_);
    search_row_.append(previous_);
    search_row_.append(next_);

    tight_entry(replace_entry_, _("Replace with"));
    replace_entry_.set_icon_from_icon_name("document-edit-symbolic", Gtk::Entry::IconPosition::PRIMARY);
    replace_entry_.set_placeholder_text(_("Replace with text"));
    tight_button(replace_, "zoom-original-symbolic", _("Replace"));
    tight_button(replace_all_, "view-sort-ascending", _("Replace all"));
    replace_row_.append(replace_entry_);
    replace_row_.append(replace_);
    replace_row_.append(replace_all_);
    rows_.append(search_row_);
    rows_.append(replace_row_);

    tight_button(close_, "window-close-symbolic", _("Close"));
    close_box_.append(close_);
    append(mode_box_);
    append(rows_);
    append(close_box_);

    // The options, each showing and setting one search setting.
    const auto option = [&](Gtk::CheckButton& button, const char* label, const char* name) {
        button.set_label(label);
        button.set_use_underline(true);
        button.set_focusable(true);
        // The setting is the source, so its value is copied to the button at creation; after that
        // a change on either side reaches the other.
        g_object_bind_property(settings, name, button.gobj(), "active",
                               static_cast<GBindingFlags>(G_BINDING_BIDIRECTIONAL | G_BINDING_SYNC_CREATE));
        options_box_.append(button);
    };
    option(match_case_, _("_Match case"), "case-sensitive");
    option(entire_word_, _("Match _entire word only"), "at-word-boundaries");
    option(regex_, _("Rege_x expression"), "regex-enabled");
    option(wrap_around_, _("Wrap around"), "wrap-around");
    options_.set_child(options_box_);
    options_.set_autohide(true);
    options_.set_position(Gtk::PositionType::BOTTOM);
    // A popover attached this way is not released by the entry itself; the destructor has to
    // unparent it.
    options_.set_parent(search_entry_);

    search_ = std::make_unique<SearchReplace>(SearchReplace::Parts{
        view_.get_editor(), context_, &search_entry_, &replace_entry_, &previous_, &next_, &replace_, &replace_all_});

    connections_.push_back(search_entry_.signal_icon_press().connect([this](Gtk::Entry::IconPosition position) {
        // Only the options icon at the end of the entry reacts; the magnifier at the start is
        // decoration.
        if (position == Gtk::Entry::IconPosition::SECONDARY) show_options();
    }));
    auto keys = Gtk::EventControllerKey::create();
    // The capture phase sees the key before the text widget inside the entry does, which would
    // otherwise open its own context menu on these keys.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    connections_.push_back(keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            const bool shift = (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
            // F10 without Shift is passed on, while Shift+F10 and the Menu key open the options.
            if (keyval != GDK_KEY_Menu && !(keyval == GDK_KEY_F10 && shift)) return false;
            show_options();
            return true;
        },
        false));
    search_entry_.add_controller(keys);
    // The row's own visibility serves as the mode, so there is no separate flag to keep in step.
    connections_.push_back(mode_.signal_clicked().connect([this] { update_layout(!replace_row_.get_visible()); }));
    connections_.push_back(close_.signal_clicked().connect([this] {
        highlight_none();
        set_visible(false);
    }));

    update_layout(replace);
    search_->update_replace_buttons(false);
}

CodeSearch::~CodeSearch() {
    for (auto& c : connections_) c.disconnect();
    // SearchReplace was given raw pointers to the context and widgets, so it goes before the
    // context is released.
    search_.reset();
    options_.unparent();
    g_object_unref(context_);
}

void CodeSearch::update_layout(bool replace) {
    replace_row_.set_visible(replace);
    mode_.set_icon_name(replace ? "media-playback-stop-symbolic" : "media-playback-start-symbolic");
    if (replace) replace_entry_.grab_focus();
    else search_entry_.grab_focus();
}

void CodeSearch::set_search_string(const std::string& text) {
    // Closing the bar switches highlighting off, so a new search switches it on again. This does
    // not make a hidden bar visible.
    gtk_source_search_context_set_highlight(context_, TRUE);
    search_entry_.set_text(text);
    search_->update_replace_buttons(false);
}

void CodeSearch::highlight_none() { gtk_source_search_context_set_highlight(context_, FALSE); }

void CodeSearch::show_options() { options_.popup(); }

} // namespace Tavrin::Editor
