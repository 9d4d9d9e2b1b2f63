#pragma once

#include <gtk/gtk.h>

#include <string>

namespace Tavrin::Widgets {

// One widget for what a row of a long list shows: an optional 16-pixel icon and one line of text,
// ellipsized at the end. A list view builds a couple of hundred rows at once when shown; a box
// holding an image and a label (or an inscription) costs three widgets, their style nodes and a
// Pango context with font metrics each. This one measures from font metrics cached per font (no
// text shaped), makes its Pango layout only when drawn, and looks its icon up then.
//
// Its accessible role is a label and its accessible name its text. It expands horizontally. The
// icon is looked up as an image does (a plain name finds its symbolic file) and takes the widget's
// colour, so the "dim-label" and "error" style classes apply to icon and text alike.
GtkWidget* row_label_new();
GType row_label_type();
bool is_row_label(GtkWidget* widget);

// Sets the icon (a themed icon name; null or empty for none) and the text. Nothing is done when
// both are as they were, so a list may set them on every bind.
void row_label_set(GtkWidget* label, const char* icon_name, const std::string& text);
const char* row_label_get_text(GtkWidget* label);
const char* row_label_get_icon(GtkWidget* label);

// By default the natural width is the minimum one (about three characters past the icon), so that
// a column is never widened by its longest name. With `whole` the natural width takes the whole
// text (shaped once per text), for a pane that should show names whole where room allows.
void row_label_set_natural_text(GtkWidget* label, bool whole);

// Whether the text, laid out at the label's present width, is cut short with an ellipsis.
bool row_label_is_ellipsized(GtkWidget* label);

} // namespace Tavrin::Widgets
