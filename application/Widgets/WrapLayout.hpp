#pragma once

#include <gtk/gtk.h>

namespace Tavrin::Widgets {

// A layout that places children left to right at their natural widths and starts a new line when
// the next one does not fit; a line's spare width goes to its children that expand horizontally.
// Its minimum width lets the children fit in `most_lines` lines (never below the widest child), so
// a window can be narrow without the bar growing tall. Children that are native (popovers) or
// hidden are left out.
GtkLayoutManager* wrap_layout_new(int spacing, int most_lines);

// Lays a horizontal GtkBox's children out so with the box's spacing (a vertical box is left as it
// is). The box's spacing cannot be changed afterwards.
void wrap_box(GtkWidget* box, int most_lines = 3);
// Lays a wrapped box out in one line again, with the same spacing: for a bar that scrolls
// sideways in a narrow place instead. Does nothing to a box that does not wrap.
void unwrap_box(GtkWidget* box);

} // namespace Tavrin::Widgets
