#pragma once

#include <gtkmm/treemodel.h>

#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class CheckButton;
class ComboBox;
class ComboBoxText;
class Entry;
class SpinButton;
} // namespace Gtk

namespace Tavrin::Widgets {
class DateTimePicker;
class EntryButtonBox;
class PlainTextView;
} // namespace Tavrin::Widgets

namespace Tavrin::Widgets {

// The editor widgets of form rows and cell editing, and searches in tree models. Every widget is
// managed: the container it is put into owns it.
class FormHelper {
public:
    // What a numeric editor accepts for a value type name.
    struct SpinRange {
        double lower;
        double upper;
        std::optional<int> digits; // none: left as the spin button has it
        bool numeric;              // true: the spin button refuses anything but a number
    };

    static Widgets::EntryButtonBox* build_entry_button_editor();
    static Gtk::Entry* build_single_line_editor();
    // 90 pixels high, as wide as the form.
    static Widgets::PlainTextView* build_multi_line_editor();
    static Gtk::CheckButton* build_boolean_widget();
    // A combo box over the model, with an entry when asked; `id_column` names the rows and
    // `text_column` fills the entry.
    static Gtk::ComboBox* build_combo_widget(const Glib::RefPtr<Gtk::TreeModel>& model, bool with_entry, int id_column,
                                             int text_column);
    // A text combo box holding `texts` in order.
    static Gtk::ComboBoxText* build_list_widget(const std::vector<std::string>& texts, bool with_entry);
    // Date-time pickers in time, date and date-and-time mode (a timestamp is a date and a time).
    static Widgets::DateTimePicker* build_time_widget();
    static Widgets::DateTimePicker* build_date_widget();
    static Widgets::DateTimePicker* build_datetime_widget();
    static Widgets::DateTimePicker* build_timestamp_widget();
    // A spin button from 0 to 1000000 in whole steps, then narrowed by the value type name;
    // 400 pixels wide when `width` is above 0.
    static Gtk::SpinButton* build_numeric_widget(const std::string& type_name, int width);

    // The range by value type name ("INT8", "guint", "DECIMAL", ...; compared exactly). Floating
    // types keep 3 digits and reach from the type's lowest to its largest finite value.
    static SpinRange spin_button_range(const std::string& type_name);
    static void setup_spin_button_range(const std::string& type_name, Gtk::SpinButton* spin);

    // Walk the rows from the first and stop at the first whose column 0 text equals `word` /
    // contains `text`; no match gives the model's end iterator (not a row).
    static Gtk::TreeModel::iterator search_model_with_value(const Glib::RefPtr<Gtk::TreeModel>& model,
                                                            const std::string& word);
    static Gtk::TreeModel::iterator search_model_with_partial(const Glib::RefPtr<Gtk::TreeModel>& model,
                                                              const std::string& text);
};

} // namespace Tavrin::Widgets
