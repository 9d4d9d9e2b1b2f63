#pragma once

#include <adwaita.h>
#include <gtk/gtk.h>

namespace Glib { class ustring; }
namespace Gtk { class Widget; }

namespace Tavrin::Helpers {

// Composite widgets of the toolkits (a split button, a dock's toggle) name themselves but not the
// buttons inside them, which are what keyboard and screen-reader users reach. These give the inner
// buttons names.

// The accessible name of one widget (GTK 4.8 takes none from a tooltip or a row's title).
void name_widget(GtkWidget* widget, const char* label);
void name_widget(Gtk::Widget& widget, const Glib::ustring& label);

// GTK 4.8 names a button whose label has a mnemonic twice, from that label with its mark and from
// the text inside ("_Ok Ok"): every such button below `root` keeps the name of its text alone.
void name_mnemonic_buttons(GtkWidget* root);

// Every button below `composite` gets `label`.
void name_inner_buttons(GtkWidget* composite, const char* label);

// A drop-down that searches (`enable-search`): its button, its popup's search entry and its list
// all take `label`; typed text goes to the search while the list has the focus, and Enter in the
// search takes the first name it shows. GTK 4.8 leaves the search unnamed, reachable only by
// Shift+Tab, and Enter there does nothing.
void make_drop_down_searchable(GtkDropDown* choice, const char* label);

// Every menu button below `root` gets `label`.
void name_menu_buttons(GtkWidget* root, const char* label);

// Rows of libadwaita name their own switch and button: an expander row's switch takes the row's
// title, a password row's show button "Show password". For every such row below `root`.
void name_row_controls(GtkWidget* root);

// A split button's main part gets its tooltip as name and its arrow the dropdown tooltip (else
// "More options"). Does nothing to other widgets.
void name_split_button(GtkWidget* widget);

// libadwaita's tabs have a close button named by nothing but its tooltip (which GTK 4.8 does not
// read): every one below `root` gets "Close tab".
void name_tab_close_buttons(GtkWidget* root);
// The same for the tabs `bar` shows now and for those it makes as pages join `view`.
void follow_tab_close_buttons(AdwTabView* view, GtkWidget* bar);

} // namespace Tavrin::Helpers
