#include "application/Objects/PageRows.hpp"

#include "application/Helpers/AccessibleNames.hpp"

#include <adwaita.h>
#include <gtkmm/comboboxtext.h>

namespace Tavrin::Objects::PageRows {

Gtk::ComboBoxText* combo(const char* label) {
    auto* box = Gtk::make_managed<Gtk::ComboBoxText>();
    box->set_valign(Gtk::Align::CENTER);
    Helpers::name_widget(GTK_WIDGET(box->gobj()), label);
    return box;
}

GtkWidget* add_row(GtkWidget* parent, const char* title, Gtk::Widget* suffix, Gtk::Widget* prefix, bool in_expander) {
    GtkWidget* row = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
    if (prefix) adw_action_row_add_prefix(ADW_ACTION_ROW(row), prefix->gobj());
    if (suffix) {
        adw_action_row_add_suffix(ADW_ACTION_ROW(row), suffix->gobj());
        adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), prefix ? prefix->gobj() : suffix->gobj());
    }
    if (in_expander) adw_expander_row_add_row(ADW_EXPANDER_ROW(parent), row);
    else adw_preferences_group_add(ADW_PREFERENCES_GROUP(parent), row);
    return row;
}

} // namespace Tavrin::Objects::PageRows
