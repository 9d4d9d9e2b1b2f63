/*
 * Lays a widget's children out in as many lines as the width needs. items_of() measures the
 * children, lines_of() breaks them into lines and height_of() adds the lines up. Measuring and
 * allocation run the same steps, so for the same width the height asked for is the height used.
 * The spacing and the line limit are set by wrap_layout_new(), and wrap_box() and unwrap_box()
 * exchange this layout with a GtkBox's own.
 */
#include "application/Widgets/WrapLayout.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include <algorithm>
#include <utility>
#include <vector>

struct TavrinWrapLayout {
    GtkLayoutManager parent_instance;
    // Used both between children and between lines.
    int spacing;
    // Shapes only the minimum width; lines_of() does not know it and breaks wherever the width
    // demands.
    int most_lines;
};

struct TavrinWrapLayoutClass {
    GtkLayoutManagerClass parent_class;
};

static GType tavrin_wrap_layout_get_type();
G_DEFINE_TYPE(TavrinWrapLayout, tavrin_wrap_layout, GTK_TYPE_LAYOUT_MANAGER)

namespace Tavrin::Widgets {

namespace {

TavrinWrapLayout* as_wrap(GtkLayoutManager* manager) {
    return G_TYPE_CHECK_INSTANCE_CAST(manager, tavrin_wrap_layout_get_type(), TavrinWrapLayout);
}

// A native child such as a popover has a surface of its own and takes no room in its parent.
bool laid_out(GtkWidget* child) { return gtk_widget_get_visible(child) && !GTK_IS_NATIVE(child); }

struct Item {
    GtkWidget* widget;
    int width;  // natural width, at most the line's width
    int height; // natural height for that width
    bool expand;
};

// `first` indexes the item vector the line was made from, so a line is meaningless with another
// one. `used` counts the gaps between children but none after the last.
struct Line {
    std::size_t first, count;
    int used, height;
};

std::vector<Item> items_of(GtkWidget* widget, int width) {
    std::vector<Item> out;
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) {
        if (!laid_out(c)) continue;
        int min = 0, nat = 0;
        gtk_widget_measure(c, GTK_ORIENTATION_HORIZONTAL, -1, &min, &nat, nullptr, nullptr);
        // A negative width means no limit. Otherwise the natural width is capped by the line but
        // not below the minimum: with a minimum of 50 and a natural width of 120, a line of 100
        // gives 100 and a line of 40 gives 50.
        int w = width < 0 ? nat : std::max(min, std::min(nat, width));
        int hmin = 0, hnat = 0;
        gtk_widget_measure(c, GTK_ORIENTATION_VERTICAL, w, &hmin, &hnat, nullptr, nullptr);
        out.push_back({c, w, hnat, static_cast<bool>(gtk_widget_compute_expand(c, GTK_ORIENTATION_HORIZONTAL))});
    }
    return out;
}

// Fills each line as far as it goes. With width 100, spacing 6 and children of 40, 50 and 30, the
// first two use 96; the third would make 132 and starts a new line. A child wider than the line
// still gets a line of its own, and a negative width never breaks.
std::vector<Line> lines_of(const std::vector<Item>& items, int width, int spacing) {
    std::vector<Line> lines;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (lines.empty() || (width >= 0 && lines.back().used + spacing + items[i].width > width)) {
            lines.push_back({i, 1, items[i].width, items[i].height});
            continue;
        }
        Line& line = lines.back();
        ++line.count;
        line.used += spacing + items[i].width;
        line.height = std::max(line.height, items[i].height);
    }
    return lines;
}

// Three lines of 30 with spacing 6 give 90 + 12 = 102; no lines give 0.
int height_of(const std::vector<Line>& lines, int spacing) {
    int h = 0;
    for (const auto& line : lines) h += line.height;
    return h + (lines.empty() ? 0 : spacing * static_cast<int>(lines.size() - 1));
}

GtkSizeRequestMode wrap_request_mode(GtkLayoutManager*, GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

// The narrowest width at which the children still fit in the allowed lines (never below the widest
// child), and the width of them all on one line.
std::pair<int, int> widths_of(const TavrinWrapLayout* self, const std::vector<Item>& items) {
    int widest = 0, total = 0;
    for (const auto& item : items) {
        int min = 0;
        gtk_widget_measure(item.widget, GTK_ORIENTATION_HORIZONTAL, -1, &min, nullptr, nullptr, nullptr);
        widest = std::max({widest, min, item.width});
        total += item.width + (total ? self->spacing : 0);
    }
    int least = widest;
    // Tries widths upward from the widest child in steps of a 64th of the total, at least 8
    // pixels: a total of 1280 moves by 20. This bounds the number of attempts, and the result may
    // be up to one step wider than strictly needed. At the full total everything fits on one line,
    // so the loop ends.
    while (least < total && static_cast<int>(lines_of(items, least, self->spacing).size()) > self->most_lines)
        least = std::min(total, least + std::max(8, total / 64));
    return {least, std::max(least, total)};
}

// Children are measured again for each width considered, as a child narrowed to fit may need more
// height.
void wrap_measure(GtkLayoutManager* manager, GtkWidget* widget, GtkOrientation orientation, int for_size,
                  int* minimum, int* natural, int* minimum_baseline, int* natural_baseline) {
    const TavrinWrapLayout* self = as_wrap(manager);
    const auto items = items_of(widget, -1);
    const auto [least, total] = widths_of(self, items);
    if (orientation == GTK_ORIENTATION_HORIZONTAL) {
        *minimum = least;
        *natural = total;
    } else if (for_size < 0) {
        // Without a width: as tall as at the narrowest, as short as on one line.
        *minimum = height_of(lines_of(items_of(widget, least), least, self->spacing), self->spacing);
        *natural = height_of(lines_of(items, -1, self->spacing), self->spacing);
        *natural = std::max(*natural, *minimum);
    } else {
        *minimum = *natural = height_of(lines_of(items_of(widget, for_size), for_size, self->spacing), self->spacing);
    }
    *minimum_baseline = *natural_baseline = -1;
}

void wrap_allocate(GtkLayoutManager* manager, GtkWidget* widget, int width, int, int) {
    const TavrinWrapLayout* self = as_wrap(manager);
    const auto items = items_of(widget, width);
    int y = 0;
    for (const auto& line : lines_of(items, width, self->spacing)) {
        int expanding = 0;
        for (std::size_t i = line.first; i < line.first + line.count; ++i) expanding += items[i].expand;
        int spare = std::max(0, width - line.used);
        int x = 0;
        for (std::size_t i = line.first; i < line.first + line.count; ++i) {
            int w = items[i].width;
            if (items[i].expand && expanding > 0) {
                // Dividing by the expanding children still left hands out every pixel: 10 spare
                // among three gives 3, 3 and 4.
                const int share = spare / expanding--;
                w += share;
                spare -= share;
            }
            // Each child gets the full height of its line and is aligned within it by its own
            // settings.
            GtkAllocation a{x, y, w, line.height};
            gtk_widget_size_allocate(items[i].widget, &a, -1);
            x += w + self->spacing;
        }
        y += line.height + self->spacing;
    }
}

} // namespace

GtkLayoutManager* wrap_layout_new(int spacing, int most_lines) {
    auto* self = static_cast<TavrinWrapLayout*>(g_object_new(tavrin_wrap_layout_get_type(), nullptr));
    self->spacing = std::max(0, spacing);
    // At least one line, since the search in widths_of() could not meet a limit of zero.
    self->most_lines = std::max(1, most_lines);
    return GTK_LAYOUT_MANAGER(self);
}

// The spacing is read before the exchange because a GtkBox keeps it in the layout manager that is
// replaced here.
void wrap_box(GtkWidget* box, int most_lines) {
    if (!GTK_IS_BOX(box) || gtk_orientable_get_orientation(GTK_ORIENTABLE(box)) != GTK_ORIENTATION_HORIZONTAL) return;
    gtk_widget_set_layout_manager(box, wrap_layout_new(gtk_box_get_spacing(GTK_BOX(box)), most_lines));
}

void unwrap_box(GtkWidget* box) {
    GtkLayoutManager* current = GTK_IS_BOX(box) ? gtk_widget_get_layout_manager(box) : nullptr;
    if (!current || !G_TYPE_CHECK_INSTANCE_TYPE(current, tavrin_wrap_layout_get_type())) return;
    // Read first: setting the new manager releases the current one. The spacing can be set only
    // afterwards, when the box has a box layout again.
    const int spacing = as_wrap(current)->spacing;
    gtk_widget_set_layout_manager(box, gtk_box_layout_new(GTK_ORIENTATION_HORIZONTAL));
    gtk_box_set_spacing(GTK_BOX(box), spacing);
}

} // namespace Tavrin::Widgets

static void tavrin_wrap_layout_class_init(TavrinWrapLayoutClass* klass) {
    auto* layout = GTK_LAYOUT_MANAGER_CLASS(klass);
    layout->get_request_mode = Tavrin::Helpers::guarded<Tavrin::Widgets::wrap_request_mode>;
    layout->measure = Tavrin::Helpers::guarded<Tavrin::Widgets::wrap_measure>;
    layout->allocate = Tavrin::Helpers::guarded<Tavrin::Widgets::wrap_allocate>;
}

static void tavrin_wrap_layout_init(TavrinWrapLayout* self) {
    self->spacing = 0;
    self->most_lines = 3;
}
