#pragma once

#include <gtk/gtk.h>

namespace Tavrin::Widgets {

// One widget for a row of a long tree list in place of an expander holding a box: it draws the
// row's indent and its expander arrow itself and holds an optional control (a check button) and a
// row label (see RowLabel.hpp). A tree expander costs a widget and a style node per level of
// indent, one more for the arrow and a box around the content; a list view builds a couple of
// hundred rows at once when shown.
//
// It behaves as the toolkit's expander does: the arrow opens and closes the row by mouse; the
// actions "listitem.expand", "listitem.collapse" and "listitem.toggle-expand", and the keys +, -,
// *, / and Shift+Right/Left on the focused row (its control included), do the same. Its accessible
// role is a group with the expanded state of an expandable row; the label and the control keep
// their own names. With no control that takes focus the row itself takes it.
GtkWidget* tree_row_new(GtkWidget* control);
bool is_tree_row(GtkWidget* widget);

// The row it shows (null for none); its depth, whether it can expand and whether it is expanded are
// read from it and followed.
void tree_row_set_list_row(GtkWidget* row, GtkTreeListRow* list_row);
GtkTreeListRow* tree_row_get_list_row(GtkWidget* row);
GtkWidget* tree_row_get_control(GtkWidget* row);
GtkWidget* tree_row_get_label(GtkWidget* row);

} // namespace Tavrin::Widgets
