#include "application/Builder/StatementView.hpp"

#include "application/Editor/CodeView.hpp"

namespace Tavrin::Builder {

StatementView::StatementView() : Gtk::Box(Gtk::Orientation::VERTICAL) {
    // The code view scrolls its text itself: a scrolled window around it would add nothing.
    editor_ = Gtk::make_managed<Editor::CodeView>();
    editor_->set_size_request(200, -1);
    editor_->set_hexpand(true);
    editor_->set_vexpand(true);
    editor_->set_show_line_numbers(false);
    append(*editor_);
}

} // namespace Tavrin::Builder
