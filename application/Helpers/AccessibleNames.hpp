#pragma once

#include <gtk/gtk.h>

namespace Tavrin::Helpers {

// Composite widgets of the toolkits (a split button, a dock's toggle) name themselves but not the
// buttons inside them, which are what keyboard and screen-reader users reach. These give the inner
// buttons names.

// Every button below `composite` gets `label`.
void name_inner_buttons(GtkWidget* composite, const char* label);

// A split button's main part gets its tooltip as name and its arrow the dropdown tooltip (else
// "More options"). Does nothing to other widgets.
void name_split_button(GtkWidget* widget);

} // namespace Tavrin::Helpers
