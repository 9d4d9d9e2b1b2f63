/*
 * Wraps a monospace text view in a scrolled window and offers its contents as plain strings. Both
 * constructors, one for code and one for Gtk::Builder, end in build(), which sets up the same
 * buffer and view. Edits by the user and by set_text() alike reach signal_changed_ through the
 * buffer, while "text" is notified by set_text() alone. Reads pass through StringHelper::strip(),
 * so they can differ from what the buffer holds.
 */
#include "application/Widgets/PlainTextView.hpp"

#include "core/Helpers/StringHelper.hpp"

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/texttagtable.h>

#include <limits>

namespace Tavrin::Widgets {

using Verdane::Helpers::StringHelper;

PlainTextView::PlainTextView() : buffer_(Gtk::TextBuffer::create(Gtk::TextTagTable::create())), view_(buffer_) {
    build();
}

PlainTextView::PlainTextView(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>&)
    : Gtk::Box(cobject), buffer_(Gtk::TextBuffer::create(Gtk::TextTagTable::create())), view_(buffer_) {
    build();
}

void PlainTextView::build() {
    buffer_->set_enable_undo(true);
    buffer_->set_max_undo_levels(std::numeric_limits<int>::max());
    buffer_->signal_changed().connect([this] { signal_changed_.emit(); });

    view_.set_hexpand(true);
    view_.set_vexpand(true);
    view_.set_top_margin(5);
    view_.set_bottom_margin(5);
    view_.set_left_margin(5);
    view_.set_right_margin(5);
    view_.set_editable(true);
    // Tab moves the focus on to the next field instead of being typed into the text.
    view_.set_accepts_tab(false);
    view_.set_wrap_mode(Gtk::WrapMode::CHAR);
    view_.set_halign(Gtk::Align::FILL);
    view_.set_monospace(true);
    view_.set_pixels_above_lines(2);
    view_.set_pixels_below_lines(2);
    view_.add_css_class("editor");

    auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
    scrolled->set_child(view_);
    append(*scrolled);
}

PlainTextView::~PlainTextView() = default;

std::string PlainTextView::get_text() const { return StringHelper::strip(buffer_->get_text().raw()); }

void PlainTextView::set_text(const std::string& text) {
    // One step in the undo history: undo brings the previous text back whole.
    buffer_->begin_user_action();
    buffer_->erase(buffer_->begin(), buffer_->end());
    // Erasing invalidates earlier iterators, so begin() is asked for again. The erase and the
    // insert each report a change, so a signal_changed_ listener may find the text empty in
    // between.
    buffer_->insert(buffer_->begin(), text);
    buffer_->end_user_action();
    signal_property_notify_.emit("text");
}

std::string PlainTextView::get_selection() const {
    Gtk::TextIter start, end;
    // False when nothing is selected, in which case the whole text is returned.
    if (buffer_->get_selection_bounds(start, end)) return StringHelper::strip(buffer_->get_text(start, end, true).raw());
    return get_text();
}

void PlainTextView::select_all() { buffer_->select_range(buffer_->begin(), buffer_->end()); }

} // namespace Tavrin::Widgets
