#pragma once

#include <glibmm/extraclassinit.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <vector>

namespace Tavrin::Objects::Table {

// The columns of a designer list whose rows are packed: their widths, which the titles and every
// row follow, and the rows that follow them now.
struct PackedColumns {
    struct Column {
        int width;   // the least, and the whole width of a column that does not expand
        bool expand; // shares the spare width with the other expanding columns
    };
    std::vector<Column> columns;
    std::vector<GtkWidget*> rows; // the live rows; each takes itself out when it goes
    std::function<void()> resized; // after a column's width changed

    int least_width() const;
    // Sets column `i`'s width and lays every row out again.
    void resize(std::size_t i, int width);
    // Where each column starts in `width` pixels, and one more entry for where the last ends.
    std::vector<int> edges(int width) const;
};

// One widget for a whole row of a designer list: its children, one a column, stand side by side at
// the columns' widths, with a line between columns. GTK makes a widget, a style node and a set of
// key bindings for each cell of a column view, in every row it builds at once; a row of five cells
// cost three times what its cells' own widgets cost. The titles are a row of labels of the same
// kind, so the two line up.
class PackedRow : public Glib::ExtraClassInit, public Gtk::Widget {
public:
    explicit PackedRow(std::shared_ptr<PackedColumns> columns);
    ~PackedRow() override;

    void append(Gtk::Widget& child);
    const std::shared_ptr<PackedColumns>& get_columns() const { return columns_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                       int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

    // Where the columns' edges stand in the row since its last allocation, the first at the
    // text's start; `i` from 0 to the number of columns.
    std::size_t edge_count() const { return edges_.size(); }
    int edge_x(std::size_t i) const;

private:
    std::shared_ptr<PackedColumns> columns_;
    GtkWidget* self_; // what the columns know the row by, gone or not
    std::vector<int> edges_; // PackedColumns::edges of the allocated width
};

// The titles of a packed list, over its rows: a title's right edge drags its column's width.
class PackedTitles : public PackedRow {
public:
    explicit PackedTitles(std::shared_ptr<PackedColumns> columns);
    void append_title(const Glib::ustring& title);

private:
    // The column whose right edge is at `x` (a few pixels either side), or -1.
    int edge_at(double x) const;
    int dragged_ = -1;
    int dragged_from_ = 0;
};

} // namespace Tavrin::Objects::Table
