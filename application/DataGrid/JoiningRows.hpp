#pragma once

#include <giomm/listmodel.h>
#include <gtkmm/slicelistmodel.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <cstddef>

namespace Tavrin::DataGrid {

// GTK's column view makes the cells of some two hundred rows around the visible ones as soon as it
// is given them: all at once they would hold the window for up to a second. A view fed through this
// slice of its rows gets them a few a frame (as many cells a frame whatever the number of columns)
// until it makes no cells for the rows that join; then the rest at once, which costs nothing more.
// The view's cell factory reports each cell it makes (cell_made).
class JoiningRows {
public:
    explicit JoiningRows(Gtk::Widget& owner) : owner_(owner) {}
    ~JoiningRows() { stop(); }
    JoiningRows(const JoiningRows&) = delete;
    JoiningRows& operator=(const JoiningRows&) = delete;

    // The rows that join; every one of them is shown until start().
    void set_rows(const Glib::RefPtr<Gio::ListModel>& rows);
    // The view's model: the rows shown so far.
    const Glib::RefPtr<Gtk::SliceListModel>& get_slice() const { return slice_; }
    // A new slice that shows none of the rows yet (for a new selection over a new order).
    void renew();

    void cell_made() { ++cells_made_; }
    // Lets the rows not shown yet join, a step a frame while the owner is shown and a step per
    // frame's time while it is not (the view makes its cells all the same).
    void start(unsigned columns);
    void stop();
    // Stops and shows every row at once.
    void show_all();
    // True while rows are still joining.
    bool get_busy() const { return tick_ != 0 || timer_.connected(); }
    // Every row is shown (the joining ended, or there was nothing to join).
    sigc::signal<void()>& signal_shown() { return signal_shown_; }

    // Cells a frame may make for rows joining the view: with the frame's own drawing, well under
    // 100 ms on a loaded machine under Xvfb with the cairo renderer.
    static constexpr unsigned cells_per_frame = 64;

private:
    bool grow();
    void finish();

    Gtk::Widget& owner_;
    Glib::RefPtr<Gtk::SliceListModel> slice_;
    unsigned rows_per_frame_ = 1;
    guint tick_ = 0;
    sigc::connection timer_;
    std::size_t cells_made_ = 0;
    sigc::signal<void()> signal_shown_;
};

} // namespace Tavrin::DataGrid
