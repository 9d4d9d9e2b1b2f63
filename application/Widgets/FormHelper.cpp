/*
 * Makes the editor widgets for forms, tunes spin buttons to a value type and searches tree models
 * by the text of column 0. Most builders go through make_field(), which creates a managed widget
 * and gives it the common placement; the multi-line editor and the model combo box set their own
 * layout. build_numeric_widget() passes its new button to setup_spin_button_range(), which takes
 * the limits from spin_button_range(). Both searches share search_model() and differ only in the
 * test they hand it. No state is kept between calls.
 */
#include "application/Widgets/FormHelper.hpp"

#include "application/Widgets/DateTimePicker.hpp"
#include "application/Widgets/EntryButtonBox.hpp"
#include "application/Widgets/PlainTextView.hpp"

#include <gtkmm/adjustment.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/combobox.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/spinbutton.h>

#include <cmath>
#include <functional>
#include <limits>

namespace Tavrin::Widgets {

namespace {

// In pixels, and a minimum: a size request lets a widget grow beyond it but not shrink below.
constexpr int editor_width = 400;

// The common look of a one-line form editor: its own width, at the start, vertically centred.
void place_field(Gtk::Widget& widget, bool fixed_width = true) {
    widget.set_hexpand(false);
    if (fixed_width) widget.set_size_request(editor_width, -1);
    widget.set_halign(Gtk::Align::START);
    widget.set_valign(Gtk::Align::CENTER);
}

// A new managed editor of type W, placed as a form field.
template <class W, class... Args>
W* make_field(bool fixed_width, Args&&... args) {
    // The widget starts without an owner, so the caller has to put it into a container, which then
    // keeps it alive.
    auto* widget = Gtk::make_managed<W>(std::forward<Args>(args)...);
    place_field(*widget, fixed_width);
    return widget;
}

std::string column0_text(const Gtk::TreeModel::iterator& row, const Glib::RefPtr<Gtk::TreeModel>& model) {
    GValue value = G_VALUE_INIT;
    gtk_tree_model_get_value(model->gobj(), const_cast<GtkTreeIter*>(row->gobj()), 0, &value);
    std::string text;
    // A column of another type, or a null string, counts as empty text. The string belongs to the
    // GValue, so it is copied before the unset below releases it.
    if (G_VALUE_HOLDS_STRING(&value) && g_value_get_string(&value)) text = g_value_get_string(&value);
    g_value_unset(&value);
    return text;
}

Gtk::TreeModel::iterator search_model(const Glib::RefPtr<Gtk::TreeModel>& model,
                                      const std::function<bool(const std::string&)>& matches) {
    if (!model) {
        g_critical("search_model: model != NULL");
        // This default iterator belongs to no model, unlike the end iterator returned when no row
        // matches, so callers should test the model before comparing against its end.
        return {};
    }
    // These are the top-level rows; the children of a row in a tree are not searched.
    auto rows = model->children();
    auto row = rows.begin();
    for (; row != rows.end(); ++row)
        if (matches(column0_text(row, model))) break;
    return row;
}

Widgets::DateTimePicker* build_picker(Widgets::DateTimePickerMode mode) {
    return make_field<Widgets::DateTimePicker>(false, mode);
}

} // namespace

Widgets::EntryButtonBox* FormHelper::build_entry_button_editor() {
    auto* box = make_field<Widgets::EntryButtonBox>(true);
    box->set_editable(true);
    return box;
}

Widgets::PlainTextView* FormHelper::build_multi_line_editor() {
    auto* view = Gtk::make_managed<Widgets::PlainTextView>();
    // Stretches across the form instead of taking the fixed width, which is why make_field() is
    // not used here.
    view->set_hexpand(true);
    view->set_halign(Gtk::Align::FILL);
    view->set_valign(Gtk::Align::CENTER);
    view->set_size_request(-1, 90);
    return view;
}

Widgets::DateTimePicker* FormHelper::build_time_widget() { return build_picker(Widgets::DateTimePickerMode::Time); }
Widgets::DateTimePicker* FormHelper::build_date_widget() { return build_picker(Widgets::DateTimePickerMode::Date); }
Widgets::DateTimePicker* FormHelper::build_datetime_widget() {
    return build_picker(Widgets::DateTimePickerMode::DateTime);
}
Widgets::DateTimePicker* FormHelper::build_timestamp_widget() {
    return build_picker(Widgets::DateTimePickerMode::DateTime);
}

Gtk::Entry* FormHelper::build_single_line_editor() {
    auto* entry = make_field<Gtk::Entry>(true);
    entry->set_editable(true);
    return entry;
}

Gtk::CheckButton* FormHelper::build_boolean_widget() {
    return make_field<Gtk::CheckButton>(true);
}

Gtk::ComboBox* FormHelper::build_combo_widget(const Glib::RefPtr<Gtk::TreeModel>& model, bool with_entry, int id_column,
                                              int text_column) {
    auto* combo = Gtk::make_managed<Gtk::ComboBox>(model, with_entry);
    combo->set_hexpand(false);
    combo->set_size_request(editor_width, -1);
    combo->set_id_column(id_column);
    // Matters only for a combo box made with an entry. Without one, no cell renderer is added
    // here, so the caller has to pack its own for the rows to show text.
    combo->set_entry_text_column(text_column);
    combo->set_valign(Gtk::Align::CENTER);
    return combo;
}

Gtk::ComboBoxText* FormHelper::build_list_widget(const std::vector<std::string>& texts, bool with_entry) {
    auto* combo = make_field<Gtk::ComboBoxText>(true, with_entry);
    // The rows get no id and none is made active, so the box starts without a selection.
    for (const auto& text : texts) combo->append(text);
    return combo;
}

Gtk::SpinButton* FormHelper::build_numeric_widget(const std::string& type_name, int width) {
    // These limits are provisional, as the type's range replaces them below. The start value 0
    // lies within every range spin_button_range() returns, so it survives: "INT8" ends up at 0
    // within -128 to 127.
    auto adjustment = Gtk::Adjustment::create(0, 0, 1000000, 1, 10, 0);
    auto* spin = make_field<Gtk::SpinButton>(width > 0, adjustment, 1, 0);
    spin->set_editable(true);
    setup_spin_button_range(type_name, spin);
    return spin;
}

FormHelper::SpinRange FormHelper::spin_button_range(const std::string& type_name) {
    // Case counts: "UINT8" gives 0 to 255, while "uint8" matches nothing and falls through to the
    // double range at the end, with 3 digits.
    const auto is = [&type_name](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (type_name == name) return true;
        return false;
    };
    if (is({"gchar", "INT8"})) return {-128, 127, std::nullopt, false};
    if (is({"INT16", "GdaShort"})) return {-32768, 32767, std::nullopt, false};
    if (is({"gint", "INT32", "glong"})) return {-2147483648.0, 2147483647.0, std::nullopt, false};
    // The bounds are doubles, which carry 53 significant bits, so 2^63 - 1 has no exact form. The
    // upper bound is therefore the power itself, 9223372036854775808, and a value at that limit
    // must not be cast to a signed 64-bit integer.
    if (is({"gint64", "INT64"})) return {-std::ldexp(1.0, 63), std::ldexp(1.0, 63), std::nullopt, false};
    if (is({"guchar", "UINT8"})) return {0, 255, std::nullopt, false};
    if (is({"UINT16", "GdaUShort"})) return {0, 65535, std::nullopt, false};
    if (is({"guint", "UINT32", "gulong"})) return {0, 4294967295.0, std::nullopt, false};
    if (is({"guint64", "UINT64"})) return {0, std::ldexp(1.0, 64), std::nullopt, false};
    // Floating values may be zero or negative, so the range is the type's whole finite range.
    constexpr double float_max = std::numeric_limits<float>::max();
    constexpr double double_max = std::numeric_limits<double>::max();
    if (is({"gfloat", "FLOAT"})) return {-float_max, float_max, 3, false};
    // The one case that asks for numeric input only; the others leave that setting of the button
    // alone.
    if (is({"DECIMAL", "GdaNumeric"})) return {-float_max, float_max, 3, true};
    return {-double_max, double_max, 3, false};
}

void FormHelper::setup_spin_button_range(const std::string& type_name, Gtk::SpinButton* spin) {
    if (!spin) {
        g_critical("setup_spin_button_range: spin != NULL");
        return;
    }
    const SpinRange range = spin_button_range(type_name);
    spin->set_range(range.lower, range.upper);
    // Digits and the numeric setting are only ever applied, never reset. A button set up for
    // "FLOAT" and then for "INT8" keeps its 3 digits, so use a new button when the type changes.
    if (range.digits) spin->set_digits(*range.digits);
    if (range.numeric) spin->set_numeric(true);
}

Gtk::TreeModel::iterator FormHelper::search_model_with_value(const Glib::RefPtr<Gtk::TreeModel>& model,
                                                             const std::string& word) {
    return search_model(model, [&word](const std::string& text) { return text == word; });
}

Gtk::TreeModel::iterator FormHelper::search_model_with_partial(const Glib::RefPtr<Gtk::TreeModel>& model,
                                                               const std::string& text) {
    // The match is case-sensitive, and an empty `text` is found at position 0 of any cell, so it
    // returns the first row if there is one.
    return search_model(model, [&text](const std::string& cell) { return cell.find(text) != std::string::npos; });
}

} // namespace Tavrin::Widgets
