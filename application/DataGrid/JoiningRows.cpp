/*
 * Widens a slice over a list model step by step. start() takes the first step itself and leaves
 * the rest to a tick callback or timer, which repeat grow() until it returns false; signal_shown_
 * then fires. set_rows() must come first, since renew(), start() and show_all() dereference
 * slice_.
 */
#include "application/DataGrid/JoiningRows.hpp"

#include <glibmm/main.h>

#include <algorithm>

namespace Tavrin::DataGrid {

void JoiningRows::set_rows(const Glib::RefPtr<Gio::ListModel>& rows) {
    stop();
    slice_ = Gtk::SliceListModel::create(rows, 0, G_MAXUINT);
}

void JoiningRows::renew() {
    stop();
    slice_ = Gtk::SliceListModel::create(slice_->get_model(), 0, 0);
}

void JoiningRows::stop() {
    timer_.disconnect();
    if (tick_) owner_.remove_tick_callback(tick_);
    tick_ = 0;
}

void JoiningRows::show_all() {
    if (!get_busy() && slice_->get_size() == G_MAXUINT) return;
    stop();
    slice_->set_size(G_MAXUINT);
    signal_shown_.emit();
}

bool JoiningRows::grow() {
    const std::size_t made = cells_made_;
    const guint size = slice_->get_size() + rows_per_frame_;
    slice_->set_size(size);
    // The view made no cells for the new rows: it holds as many rows as it ever makes.
    const bool full = cells_made_ == made || size >= slice_->get_model()->get_n_items();
    // G_MAXUINT, unlike the present row count, also lets in rows appended later.
    if (full) slice_->set_size(G_MAXUINT);
    return !full;
}

void JoiningRows::finish() {
    // The step returns false right after this, which removes the tick callback, so clearing the id
    // is enough.
    tick_ = 0;
    timer_.disconnect();
    signal_shown_.emit();
}

void JoiningRows::start(unsigned columns) {
    stop();
    // With 5 columns 64 / 5 gives 12 rows a step; 100 columns give 0, raised to 1; one column
    // gives 64, capped at 32.
    rows_per_frame_ = std::clamp(cells_per_frame / std::max(columns, 1u), 1u, 32u);
    if (slice_->get_size() >= slice_->get_model()->get_n_items()) {
        slice_->set_size(G_MAXUINT);
        signal_shown_.emit();
        return;
    }
    if (!grow()) {
        signal_shown_.emit();
        return;
    }
    const auto step = [this] {
        if (grow()) return true;
        finish();
        return false;
    };
    if (owner_.get_mapped()) tick_ = owner_.add_tick_callback([step](const Glib::RefPtr<Gdk::FrameClock>&) { return step(); });
    else timer_ = Glib::signal_timeout().connect(step, 16, Glib::PRIORITY_DEFAULT_IDLE);
}

} // namespace Tavrin::DataGrid
