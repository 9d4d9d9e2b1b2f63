/*
 * Places a row's cells at column widths shared by the whole list, and lets the titles change them.
 * The shared columns turn a row's width into edges; each row keeps the edges of its last
 * allocation, and places its cells and draws its lines from them. A drag on a title's edge changes
 * the shared width and queues a new layout of every registered row, titles included, so they stay
 * lined up.
 */
#include "application/Objects/Table/PackedRow.hpp"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

namespace Tavrin::Objects::Table {

namespace {

// Room between a column's edge and what it shows, as a column view cell has.
constexpr int inset = 6;
// How near an edge of the titles a drag takes the column's width.
constexpr int grip = 4;
// The least width in pixels a drag can leave; after the inset on both sides a cell still has 24 -
// 12 = 12.
constexpr int narrowest = 24;

// Focus goes to the cells one by one, as it went to a column view's cells: a cell takes it when its
// turn comes (a list cell is a box, which by itself only passes focus on to its children).
gboolean grab_cell(GtkWidget* row) {
    for (auto* child = gtk_widget_get_first_child(row); child; child = gtk_widget_get_next_sibling(child))
        if (gtk_widget_get_visible(child) && gtk_widget_grab_focus(child)) return TRUE;
    return FALSE;
}

// The focused cell gets the first chance to move focus within itself; only then does the search go
// on to its siblings. FALSE tells GTK that the row is done, so focus can leave it.
gboolean focus_cell(GtkWidget* row, GtkDirectionType direction) {
    GtkWidget* current = gtk_widget_get_focus_child(row);
    if (current && gtk_widget_child_focus(current, direction)) return TRUE;
    const bool back = direction == GTK_DIR_TAB_BACKWARD || direction == GTK_DIR_LEFT;
    const bool along = back || direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_RIGHT;
    // Up and down belong to the list, which moves between rows; they enter a row at its first cell.
    if (!along) return current ? FALSE : grab_cell(row);
    const auto next = [back](GtkWidget* w) { return back ? gtk_widget_get_prev_sibling(w) : gtk_widget_get_next_sibling(w); };
    // Without a focused cell, a backward move enters at the last cell and a forward one at the
    // first.
    GtkWidget* child = current ? next(current) : back ? gtk_widget_get_last_child(row) : gtk_widget_get_first_child(row);
    for (; child; child = next(child)) {
        if (!gtk_widget_get_visible(child) || !gtk_widget_is_sensitive(child)) continue;
        if (gtk_widget_child_focus(child, direction)) return TRUE;
        if (gtk_widget_get_focusable(child) && gtk_widget_grab_focus(child)) return TRUE;
    }
    return FALSE;
}

void packed_row_class_init(void* klass, void*) {
    auto* widget = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_css_name(widget, "packedrow");
    widget->focus = focus_cell;
    widget->grab_focus = grab_cell;
}

} // namespace

int PackedColumns::least_width() const {
    int sum = 0;
    for (const auto& c : columns) sum += c.width;
    return sum;
}

// Widths 100, 50 and 60, the last two expanding, in 221 pixels: the spare 11 is split 5 and 6, so
// the edges are 0, 100, 155 and 221. In less than the least width nothing shrinks, and the last
// edge lies beyond the row.
std::vector<int> PackedColumns::edges(int width) const {
    const int spare = std::max(0, width - least_width());
    const auto expanding = std::count_if(columns.begin(), columns.end(), [](const Column& c) { return c.expand; });
    std::vector<int> at{0};
    at.reserve(columns.size() + 1);
    int given = 0;
    decltype(columns.size()) seen = 0;
    for (const auto& c : columns) {
        int w = c.width;
        if (c.expand) {
            // The last expanding column takes what the division leaves.
            const int share = ++seen == static_cast<std::size_t>(expanding) ? spare - given : spare / static_cast<int>(expanding);
            given += share;
            w += share;
        }
        at.push_back(at.back() + w);
    }
    return at;
}

// For an expanding column this is the least width, and its share of the spare comes on top. An
// unchanged width returns early, so it costs no layout.
void PackedColumns::resize(std::size_t i, int width) {
    if (i >= columns.size() || columns[i].width == width) return;
    columns[i].width = width;
    for (auto* row : rows) gtk_widget_queue_resize(row);
    if (resized) resized();
}

// The type name comes from the most derived class, so the titles register a type of their own,
// with the same class init.
PackedRow::PackedRow(std::shared_ptr<PackedColumns> columns)
    : Glib::ObjectBase("TavrinObjectsTablePackedRow"), Glib::ExtraClassInit(packed_row_class_init),
      columns_(std::move(columns)), self_(GTK_WIDGET(gobj())) {
    columns_->rows.push_back(self_);
}

PackedRow::~PackedRow() {
    // The columns hold bare pointers, so the row leaves their list before it goes; a later resize
    // would otherwise reach a dead widget. GTK also needs the children unparented before their
    // parent is finalized.
    std::erase(columns_->rows, self_);
    while (auto* child = get_first_child()) child->unparent();
}

// A new child goes last, so cells have to be appended in column order.
void PackedRow::append(Gtk::Widget& child) { child.set_parent(*this); }

// Height does not depend on width here, which lets the measuring ignore the size it is given.
Gtk::SizeRequestMode PackedRow::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void PackedRow::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimum_baseline,
                              int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    // The width comes from the columns alone; no cell is measured for it.
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        minimum = natural = columns_->least_width();
        return;
    }
    minimum = natural = 0;
    for (auto* child = get_first_child(); child; child = child->get_next_sibling()) {
        if (!child->get_visible()) continue;
        int least = 0, most = 0, b1 = -1, b2 = -1;
        child->measure(orientation, -1, least, most, b1, b2);
        minimum = std::max(minimum, least);
        natural = std::max(natural, most);
    }
}

// Children pair with columns by position, and a hidden child still uses up its column. In a 300
// pixel row a column from 0 to 100 gives its cell 88 pixels at x 6, or at x 206 when the text runs
// right to left.
void PackedRow::size_allocate_vfunc(int width, int height, int) {
    edges_ = columns_->edges(width);
    const bool rtl = get_direction() == Gtk::TextDirection::RTL;
    std::size_t i = 0;
    for (auto* child = get_first_child(); child && i + 1 < edges_.size(); child = child->get_next_sibling(), ++i) {
        const int room = std::max(0, edges_[i + 1] - edges_[i] - 2 * inset);
        const int x = rtl ? width - edges_[i + 1] : edges_[i];
        child->size_allocate(Gtk::Allocation(x + inset, 0, room, height), -1);
    }
}

int PackedRow::edge_x(std::size_t i) const {
    return get_direction() == Gtk::TextDirection::RTL ? get_width() - edges_[i] : edges_[i];
}

void PackedRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // The cells are drawn first, so the lines lie over them.
    Gtk::Widget::snapshot_vfunc(snapshot);
    // The lines between columns, in the colour a column view gives its own.
    GdkRGBA colour;
    gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(gobj())), &colour);
    colour.alpha *= 0.15f;
    // The outer edges get no line: three columns have four edges, and only edges 1 and 2 are
    // drawn.
    for (std::size_t i = 1; i + 1 < edges_.size(); ++i) {
        const graphene_rect_t line =
            GRAPHENE_RECT_INIT(static_cast<float>(edge_x(i)), 0, 1, static_cast<float>(get_height()));
        gtk_snapshot_append_color(snapshot->gobj(), &colour, &line);
    }
}

PackedTitles::PackedTitles(std::shared_ptr<PackedColumns> columns)
    : Glib::ObjectBase("TavrinObjectsTablePackedTitles"), PackedRow(std::move(columns)) {
    add_css_class("packed-titles");
    auto drag = Gtk::GestureDrag::create();
    drag->signal_drag_begin().connect([this, drag = drag.get()](double x, double) {
        dragged_ = edge_at(x);
        if (dragged_ < 0) {
            // A press away from an edge is given up, leaving it to other gestures.
            drag->set_state(Gtk::EventSequenceState::DENIED);
            return;
        }
        // Drag offsets count from the press, not from the last update, so each update adds to the
        // width kept here.
        dragged_from_ = get_columns()->columns[static_cast<std::size_t>(dragged_)].width;
        drag->set_state(Gtk::EventSequenceState::CLAIMED);
    });
    drag->signal_drag_update().connect([this](double dx, double) {
        if (dragged_ < 0) return;
        const int moved = static_cast<int>(get_direction() == Gtk::TextDirection::RTL ? -dx : dx);
        // From 100, a move of -90 would give 10 and is held at 24.
        get_columns()->resize(static_cast<std::size_t>(dragged_), std::max(narrowest, dragged_from_ + moved));
    });
    drag->signal_drag_end().connect([this](double, double) { dragged_ = -1; });
    add_controller(drag);
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_motion().connect([this](double x, double) {
        // During a drag the resize cursor stays, even when the pointer is off the edge.
        const bool on_edge = dragged_ >= 0 || edge_at(x) >= 0;
        gtk_widget_set_cursor_from_name(GTK_WIDGET(gobj()), on_edge ? "col-resize" : nullptr);
    });
    add_controller(motion);
}

void PackedTitles::append_title(const Glib::ustring& title) {
    // A column's title to assistive technologies, as the view's own titles were.
    auto* made = g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_COLUMN_HEADER, "label",
                              title.c_str(), "xalign", 0.0f, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    auto* label = Gtk::manage(Glib::wrap(GTK_LABEL(made)));
    // As a column view's titles look.
    label->add_css_class("caption-heading");
    label->add_css_class("dim-label");
    append(*label);
}

// Edge 0 is skipped, since no column ends there. With edges 0, 100 and 155, x 97 is within 4 of
// edge 1 and gives column 0. Before the first allocation there are no edges, so the answer is -1.
int PackedTitles::edge_at(double x) const {
    for (std::size_t i = 1; i < edge_count(); ++i)
        if (x >= edge_x(i) - grip && x <= edge_x(i) + grip) return static_cast<int>(i) - 1;
    return -1;
}

} // namespace Tavrin::Objects::Table
