/*
 * Shows one table model as a column view, as a record form and in a side cell viewer, and takes
 * edits from all three into the same rows. load sends the model through collator_ (the order),
 * joining_ (rows let in gradually) and selector_ to the view. An edit calls edit on the row, then
 * update on the cell; a refused value ends in the error bar. The current cell steers the viewer,
 * while row_active_ steers the form. Saving, paging and mode changes leave as signals for the
 * owner to carry out. initialize decides whether the grid can be edited.
 */
#include "application/DataGrid/DataGridView.hpp"

#include "Providers/Contract/Error.hpp"
#include "application/DataGrid/DataGridStyle.hpp"
#include "application/DataGrid/GridCommands.hpp"
#include "application/DataGrid/Viewers/CellViewer.hpp"
#include "application/Widgets/FormHelper.hpp"
#include "Providers/Contract/ValueBinary.hpp"
#include "Providers/Contract/ValueBoolean.hpp"
#include "Providers/Contract/ValueDateTime.hpp"
#include "application/Dialogs/SmallPrompts.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Widgets/DateTimePicker.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "core/Contracts/Setting/DataGridSetting.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Helpers/DatabaseHelper.hpp"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <giomm/menu.h>
#include <glib/gi18n-lib.h>
#include <sigc++/adaptors/track_obj.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/switch.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace Tavrin::DataGrid {

using Providers::Contract::DataVersion;
using Providers::Contract::ValueBinary;

namespace {

// A record form's bytes: a cell viewer panel on its "image" page, 200 pixels high, as wide as the form.
CellViewer* build_binary_editor() {
    auto* panel = CellViewer::create();
    panel->set_active("image");
    // A width of -1 requests no minimum width, so the fill alignment below decides how wide the
    // panel gets.
    panel->set_size_request(-1, 200);
    panel->set_hexpand(true);
    panel->set_halign(Gtk::Align::FILL);
    panel->set_valign(Gtk::Align::CENTER);
    return panel;
}

// Under these keys a form row and its editor carry the column's index in the model and its
// DataType, both packed into pointers. load_form and form_write read them back.
constexpr const char* key_index = "COLUMN.INDEX";
constexpr const char* key_type = "COLUMN.TYPE";

// The widgets that the constructor looks up for children_, and so the ids get_child_widget can
// answer. Code here also indexes children_ by these names, so an id taken out of the list breaks
// its users, such as get_view_filled.
const char* const child_ids[] = {
    "paned", "stack", "viewer", "view_table", "btn_layout_mode", "btn_submit_mode", "btn_viewer_mode",
    "btn_page_number", "entry_page_number", "btn_submit_live", "btn_submit_cache", "btn_submit_transaction",
    "btn_row_append", "btn_rows_delete", "btn_data_save", "btn_data_discard", "btn_data_refresh",
    "id_separator_navigation", "btn_page_first", "btn_page_previous", "btn_page_next", "btn_page_last",
    "id_separator_form", "btn_cursor_first", "btn_cursor_moveup", "btn_cursor_movedown", "btn_cursor_last",
    "btn_layout_table", "btn_layout_form", "btn_layout_chart", "btn_viewer_text", "btn_viewer_image",
    "btn_viewer_hide", "btn_apply_page", "error_revealer", "error_label", "btn_error_close", "scroll_table"};

// A toggle's or a menu button's icon-and-label box.
Gtk::Box* content_box(Gtk::Widget* button) {
    // A toggle button is a GtkButton but a menu button is not, so the child has to be fetched
    // through a different C call for either kind.
    GtkWidget* w = button ? button->gobj() : nullptr;
    GtkWidget* child = nullptr;
    if (w && GTK_IS_BUTTON(w)) child = gtk_button_get_child(GTK_BUTTON(w));
    else if (w && GTK_IS_MENU_BUTTON(w)) child = gtk_menu_button_get_child(GTK_MENU_BUTTON(w));
    // Null for a button whose child is no box; copy_look then copies the tooltip alone.
    return child && GTK_IS_BOX(child) ? dynamic_cast<Gtk::Box*>(Glib::wrap(child)) : nullptr;
}

// Gives a menu button the chosen toggle's tooltip, label text and icon.
void copy_look(Gtk::ToggleButton* from, Gtk::MenuButton* to) {
    Gtk::Box* source = content_box(from);
    Gtk::Box* target = content_box(to);
    to->set_tooltip_text(from->get_tooltip_text());
    // Screen readers take the accessible label, so it follows the tooltip. The -1 ends the list of
    // properties.
    gtk_accessible_update_property(GTK_ACCESSIBLE(to->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   from->get_tooltip_text().c_str(), -1);
    if (!source || !target) return;
    // The icon is expected first in the box and the label last. In a box with a single child both
    // lookups find the same widget, and the cast that does not fit gives null, so that part is
    // skipped.
    auto* icon_from = dynamic_cast<Gtk::Image*>(source->get_first_child());
    auto* icon_to = dynamic_cast<Gtk::Image*>(target->get_first_child());
    auto* label_from = dynamic_cast<Gtk::Label*>(source->get_last_child());
    auto* label_to = dynamic_cast<Gtk::Label*>(target->get_last_child());
    if (icon_from && icon_to) icon_to->set_from_icon_name(icon_from->get_icon_name());
    if (label_from && label_to) label_to->set_text(label_from->get_text());
}

// Table cells and form rows both ask here, so a type that cannot be typed as text in the table
// gets a viewer panel in the form too.
bool is_binary(DataType type) { return type == DataType::Binary || type == DataType::Blob; }

// No value means that the type has no picker, and make_form goes on to its other editors.
std::optional<Widgets::DateTimePickerMode> picker_mode(DataType type) {
    switch (type) {
    case DataType::Date: return Widgets::DateTimePickerMode::Date;
    case DataType::Time: return Widgets::DateTimePickerMode::Time;
    case DataType::DateTime:
    case DataType::Timestamp: return Widgets::DateTimePickerMode::DateTime;
    default: return std::nullopt;
    }
}

// A cell's value as a picker shows it: its wall-clock fields as local time, the fraction of a
// second kept; none for NULL, zero dates and times outside a day, which no picker shows.
Glib::DateTime picked_value(const Providers::Contract::ValueObjectPtr& value) {
    const auto* held = dynamic_cast<const Providers::Contract::ValueDateTime*>(value.get());
    // Another class of value fails the cast and NULL holds no fields. Both give an empty DateTime,
    // which tests as false.
    if (!held || !held->get_itsvalue()) return {};
    auto f = *held->get_itsvalue();
    // A time of 30:15:00 has hour 30 and ends here, as does a negative time.
    if (f.negative || f.hour > 23) return {};
    if (value->get_data_type() == DataType::Time) {
        // A time carries no date but a DateTime needs one, so today's is borrowed.
        const auto today = Glib::DateTime::create_now_local();
        f.year = today.get_year();
        f.month = static_cast<std::uint8_t>(today.get_month());
        f.day = static_cast<std::uint8_t>(today.get_day_of_month());
    } else if (!f.is_calendar_date()) {
        return {};
    }
    // Fields that make no valid local time give an empty result, and nothing may be added to that.
    // A TimeSpan counts microseconds, so the fraction needs no scaling.
    const auto whole = Glib::DateTime::create_local(f.year, f.month, f.day, f.hour, f.minute, f.second);
    return whole ? whole.add(static_cast<Glib::TimeSpan>(f.microsecond)) : whole;
}

// What a picker writes: ISO 8601 with the zone offset, which the value reads as wall-clock time.
// The fraction of a second, which the picker does not show, stays as the cell had it.
std::string picked_text(const Widgets::DateTimePicker& picker) {
    // With 14:07:09 on 5 March 2024 shown, a zone one hour ahead of UTC and a loaded fraction of
    // 120000 microseconds, the text is 2024-03-05T14:07:09.120000+0100. Without a loaded fraction
    // the dot and digits are left out.
    const Glib::DateTime shown = picker.get_datetime();
    const auto& loaded = picker.get_stored_datetime();
    std::string text = shown.format("%FT%H:%M:%S");
    if (const int micro = loaded ? loaded.get_microsecond() : 0) {
        // Room for the dot, six digits and the terminator; a DateTime's microseconds stay below
        // 1000000.
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%06d", micro);
        text += fraction;
    }
    return text + shown.format("%z");
}

// The members of a SET value (members hold no comma).
std::vector<std::string> set_members_of(const std::string& text) {
    // "a,b" gives a and b: the first comma is at 1, the next search starts at 2, finds none and
    // takes the end of the text. "a," gives a and an empty member, because the loop runs once more
    // when from equals the size. An empty text gives no members at all.
    std::vector<std::string> out;
    std::size_t from = 0;
    while (!text.empty() && from <= text.size()) {
        const auto comma = std::min(text.find(',', from), text.size());
        out.push_back(text.substr(from, comma - from));
        from = comma + 1;
    }
    return out;
}

// The checked members of a SET editor, in their declared order, as the value's text.
std::string checked_members(GtkWidget* list) {
    // The order is that of the check buttons in the box, not of the clicks: with a, b and c
    // declared, checking c and then a gives "a,c".
    std::string text;
    for (GtkWidget* c = gtk_widget_get_first_child(list); c; c = gtk_widget_get_next_sibling(c)) {
        const char* member = static_cast<const char*>(g_object_get_data(G_OBJECT(c), "FORM.MEMBER"));
        if (!member || !gtk_check_button_get_active(GTK_CHECK_BUTTON(c))) continue;
        if (!text.empty()) text += ',';
        text += member;
    }
    return text;
}

// A form row holding an editor at its end, the row's title naming it.
GtkWidget* action_row(GtkWidget* editor, bool activates) {
    GtkWidget* row = adw_action_row_new();
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), editor);
    // With an activatable widget, a click anywhere on the row acts on the editor.
    if (activates) adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), editor);
    return row;
}

// make_form uses the column name as the row's title, so this is also the key into members_. A
// missing title becomes an empty string, because a std::string cannot be built from null.
std::string name_of(GtkWidget* element) {
    const char* title = adw_preferences_row_get_title(ADW_PREFERENCES_ROW(element));
    return title ? title : "";
}

// The grid's own text for a failed edit (the value and the reason are shown as plain text).
std::string refusal(const std::string& column, const std::string& text, const std::string& reason) {
    // The printed text is allocated by GLib, so it is copied into the result and then freed with
    // g_free.
    char* s = g_strdup_printf(_("“%s” is not a value for the column “%s”: %s"), text.c_str(), column.c_str(), reason.c_str());
    std::string out(s);
    g_free(s);
    return out;
}

} // namespace

DataGridView* DataGridView::create() {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Datagrid/view_data.ui");
    auto* grid = Gtk::Builder::get_widget_derived<DataGridView>(builder, "view_data");
    // The builder's reference goes with the builder: the grid is handed out floating, and managed,
    // so that the container it is put into owns it.
    g_object_ref(grid->gobj());
    g_object_force_floating(G_OBJECT(grid->gobj()));
    return Gtk::manage(grid);
}

// Wires the builder's widgets to this grid. The toggle handlers are connected here, before
// initialize activates the toggle of the preferred mode, so that they see that change and record
// the mode.
DataGridView::DataGridView(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Box(cobject) {
    for (const char* id : child_ids) children_[id] = builder->get_widget<Gtk::Widget>(id);
    toolbar_ = Gtk::Builder::get_widget_derived<Widgets::Toolbar>(builder, "toolbar");
    paned_ = builder->get_widget<Gtk::Paned>("paned");
    stack_ = builder->get_widget<Gtk::Stack>("stack");
    viewer_ = builder->get_widget<Gtk::Box>("viewer");
    view_table_ = builder->get_widget<Gtk::ColumnView>("view_table");
    // The form group is used through libadwaita's C interface. The pointer is borrowed; the widget
    // tree keeps the group alive.
    view_form_ = ADW_PREFERENCES_GROUP(builder->get_object("view_form")->gobj());
    btn_submit_mode_ = builder->get_widget<Gtk::MenuButton>("btn_submit_mode");
    btn_layout_mode_ = builder->get_widget<Gtk::MenuButton>("btn_layout_mode");
    btn_viewer_mode_ = builder->get_widget<Gtk::MenuButton>("btn_viewer_mode");
    btn_page_number_ = builder->get_widget<Gtk::MenuButton>("btn_page_number");
    entry_page_number_ = builder->get_widget<Gtk::Entry>("entry_page_number");
    btn_submit_cache_ = builder->get_widget<Gtk::ToggleButton>("btn_submit_cache");
    btn_layout_form_ = builder->get_widget<Gtk::ToggleButton>("btn_layout_form");
    btn_viewer_hide_ = builder->get_widget<Gtk::ToggleButton>("btn_viewer_hide");
    error_revealer_ = builder->get_widget<Gtk::Revealer>("error_revealer");
    error_label_ = builder->get_widget<Gtk::Label>("error_label");

    toolbar_->set_style(Widgets::ToolbarStyle::Both);
    toolbar_->set_size(Gtk::IconSize::LARGE);

    // A position in the selection is a place in collator_'s order, not an index in the model. Code
    // that goes between the two has to pass through to_view, to_model or row_at.
    collator_ = SortModel::create();
    joining_.set_rows(collator_);
    selector_ = Gtk::MultiSelection::create(joining_.get_slice());
    view_table_->set_model(selector_);
    watch_selection();
    collator_->signal_order_replaced().connect([this] {
        // A new selection over the new order: the view then builds only the rows it shows, and
        // those join it a few a frame.
        if (!view_table_) return;
        // A focused cell would be destroyed while it holds the focus: the table keeps it instead.
        auto* root = view_table_->get_root();
        Gtk::Widget* focus = root ? root->get_focus() : nullptr;
        const bool had_focus = focus && focus->is_ancestor(*view_table_);
        if (had_focus) root->unset_focus();
        joining_.renew();
        selector_ = Gtk::MultiSelection::create(joining_.get_slice());
        view_table_->set_model(selector_);
        // The handler was attached to the selection just replaced, so the new one needs its own.
        watch_selection();
        show_gradually();
        if (had_focus) view_table_->grab_focus();
    });
    // Held here, so that it outlives the view; the connection goes with this object.
    sorter_ = Glib::wrap(gtk_column_view_get_sorter(view_table_->gobj()), true);
    // A click on a column header changes this sorter; on_sorter_changed passes the choice on to
    // collator_.
    sorter_->signal_changed().connect([this](Gtk::Sorter::Change) { on_sorter_changed(); });
    // The view goes before this object does (with the box's children).
    view_table_->signal_destroy().connect([this] { view_table_ = nullptr; });

    // The looked-up button is used without a test, so the id must exist in the UI file.
    auto button = [&](const char* id, auto handler) {
        builder->get_widget<Gtk::Button>(id)->signal_clicked().connect(handler);
    };
    button("btn_row_append", [this] { IStorable::append(); });
    button("btn_rows_delete", [this] { rows_delete_clicked_handler(); });
    // Saving is left to the listener. This button sends false, while update_active sends true when
    // a row is left in live mode.
    button("btn_data_save", [this] { signal_save_request_.emit(false); });
    button("btn_data_discard", [this] { data_discard_clicked_handler(); });
    button("btn_data_refresh", [this] { page_refresh_clicked_handler(); });
    button("btn_page_first", [this] { request_page(1); });
    // On page 1, or before any page is known, this asks for page 1 again, never for 0.
    button("btn_page_previous", [this] { request_page(page_active_ < 2 ? 1 : page_active_ - 1); });
    button("btn_page_next", [this] { request_page(page_active_ < pages_ ? page_active_ + 1 : pages_); });
    button("btn_page_last", [this] { request_page(pages_); });
    auto go = [this] {
        // Text that is no number reads as 0; the page is kept within 1 .. pages.
        const std::string text = entry_page_number_->get_text();
        long long page = 0;
        const char* p = text.c_str();
        while (*p == ' ' || *p == '\t') ++p;
        char* end = nullptr;
        // " 7 " reads as 7. "3x" leaves a character behind and counts as 0, which becomes page 1.
        // A number too large for the type saturates and is then cut to the last page.
        page = std::strtoll(p, &end, 10);
        while (end && (*end == ' ' || *end == '\t')) ++end;
        if (!end || *end != '\0' || end == p) page = 0;
        // std::clamp needs an upper bound no lower than its lower one, so the bound is 1 when
        // there are no pages yet.
        request_page(static_cast<int>(std::clamp<long long>(page, 1, std::max(pages_, 1))));
    };
    button("btn_apply_page", go);
    entry_page_number_->signal_activate().connect(go);
    // The numbers 0 to 3 are the moves that form_move tells apart: first, previous, next and last.
    button("btn_cursor_first", [this] { form_move(0); });
    button("btn_cursor_moveup", [this] { form_move(1); });
    button("btn_cursor_movedown", [this] { form_move(2); });
    button("btn_cursor_last", [this] { form_move(3); });
    button("btn_error_close", [this] { show_error(""); });

    // The toggled signal comes both when a button goes down and when it comes up, so the handlers
    // test the button's state themselves.
    for (const char* id : {"btn_submit_live", "btn_submit_cache", "btn_submit_transaction"}) {
        auto* t = builder->get_widget<Gtk::ToggleButton>(id);
        t->signal_toggled().connect([this, t] { on_submit_toggled(t); });
    }
    for (const char* id : {"btn_layout_table", "btn_layout_form", "btn_layout_chart"}) {
        auto* t = builder->get_widget<Gtk::ToggleButton>(id);
        t->signal_toggled().connect([this, t] { on_layout_toggled(t); });
    }
    for (const char* id : {"btn_viewer_text", "btn_viewer_image", "btn_viewer_hide"}) {
        auto* t = builder->get_widget<Gtk::ToggleButton>(id);
        t->signal_toggled().connect([this, t] { on_viewer_toggled(t); });
    }
    // The form's cursor buttons show with the form layout.
    for (const char* id : {"id_separator_form", "btn_cursor_first", "btn_cursor_moveup", "btn_cursor_movedown", "btn_cursor_last"})
        btn_layout_form_->property_active().signal_changed().connect([this, w = children_[id]] {
            w->set_visible(btn_layout_form_->get_active());
        });
    // The editing buttons show with the submit-mode button.
    for (const char* id : {"btn_row_append", "btn_rows_delete", "btn_data_save", "btn_data_discard"})
        btn_submit_mode_->property_visible().signal_changed().connect([this, w = children_[id]] {
            w->set_visible(btn_submit_mode_->get_visible());
        });
    btn_submit_mode_->set_visible(false);
    // The handlers above run when the visibility changes. If the mode button is already hidden no
    // change is signalled, so its companions are hidden directly.
    for (const char* id : {"btn_row_append", "btn_rows_delete", "btn_data_save", "btn_data_discard"})
        children_[id]->set_visible(false);

    // The menu belongs to the grid itself, which outlives the view it points into.
    pop_menu_table_.set_has_arrow(false);
    // A popover given a parent this way is not removed with the box's own children; the destructor
    // has to unparent it.
    pop_menu_table_.set_parent(*this);
    auto gesture = Gtk::GestureClick::create();
    // Button 0 listens to all mouse buttons; left at its default, the gesture would react to the
    // primary one alone.
    gesture->set_button(0);
    // The gesture is captured as a plain pointer. A counted reference inside its own handler would
    // keep it alive for good.
    gesture->signal_pressed().connect([this, g = gesture.get()](int, double x, double y) {
        if (g->get_current_button() == GDK_BUTTON_SECONDARY) popup_menu(x, y);
    });
    view_table_->add_controller(gesture);
    // The menu from the keyboard too.
    auto keys = Gtk::ShortcutController::create();
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("Menu|<Shift>F10"),
                                             Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                                                 // A key press has no pointer position, so the menu
                                                 // opens at the middle of the table's width, near its
                                                 // top. Returning true marks the key as handled.
                                                 popup_menu(view_table_->get_width() / 2.0, 24);
                                                 return true;
                                             })));
    view_table_->add_controller(keys);

    cell_viewer_ = CellViewer::create();
    viewer_->append(*cell_viewer_);
    watch_viewer(*cell_viewer_);

    install_actions();
    // The submit-mode button is still hidden at this point, so the toolbar starts with its
    // read-only look until initialize decides.
    update_toolbar_classes(false);
}

// Connected for the side viewer and for the form's binary panels alike, so a change made in one of
// them also reaches the table and the other panels.
void DataGridView::watch_viewer(CellViewer& panel) {
    // A viewer's change is an edit of its row: kept as loaded first, then marked and redrawn.
    panel.signal_changing().connect([this](const RowModelPtr& row, int) {
        // Query results have content_ false, and no edit of them is begun.
        if (content_) edit(row);
    });
    panel.signal_changed().connect([this](const RowModelPtr& row, int column) {
        if (!content_) return;
        update_direct(row, column);
        // The change may come from the side viewer while the form shows the same row, so the
        // form's editors are filled again.
        if (form_ready_ && row == row_active_ && stack_->get_visible_child_name() == "form") load_form(row);
    });
}

void DataGridView::bind_viewer() {
    // A hidden viewer is not kept up to date. on_viewer_toggled calls this again once it has shown
    // the viewer.
    if (!viewer_->get_visible()) return;
    // The current row may have been deleted, or belong to an earlier model. Then it has no index
    // and the viewer is emptied instead of showing a row that is gone.
    if (current_row_ && model_ && model_->index_of(current_row_) >= 0)
        cell_viewer_->bind(current_row_, current_column_);
    else
        cell_viewer_->clear();
}

DataGridView::~DataGridView() {
    // Stopped first, so that no further rows are let into a view that is being taken down.
    joining_.stop();
    pop_menu_table_.unparent();
}

void DataGridView::show_gradually() {
    // The number of columns tells joining_ how many cells a row costs. Once the view is destroyed,
    // 1 stands in for it.
    joining_.start(view_table_ ? view_table_->get_columns()->get_n_items() : 1u);
}

bool DataGridView::get_view_filled() const {
    // With no rows left to join, the view counts as filled however few it shows. While rows are
    // still joining, the list has to be taller than its viewport: 900 pixels of rows in a viewport
    // of 600 are enough, 400 are not.
    if (!get_busy()) return true;
    auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(children_.at("scroll_table"));
    auto adjustment = scroll ? scroll->get_vadjustment() : nullptr;
    return adjustment && adjustment->get_upper() > adjustment->get_page_size();
}

void DataGridView::show_all_rows() {
    joining_.show_all();
}

// A row that has not joined yet is unknown to the selection, so selecting before all have joined
// would leave out the rest.
void DataGridView::select_all() {
    show_all_rows();
    selector_->select_all();
}

Gtk::Widget* DataGridView::get_child_widget(const std::string& id) const {
    auto it = children_.find(id);
    // An id outside child_ids gives null rather than an error.
    return it == children_.end() ? nullptr : it->second;
}

// content is true for a table whose rows can be edited and false for a query result. Showing the
// submit-mode button fires its visibility handlers, which bring in the editing buttons. Missing
// settings are accepted: the mode then stays as the UI file has it.
void DataGridView::initialize(const std::shared_ptr<Verdane::Contracts::Setting::IUserSetting>& settings, bool content) {
    content_ = content;
    btn_submit_mode_->set_visible(content);
    cell_viewer_->set_editable(content);
    cell_viewer_->set_editor_setting(settings ? settings->get_editor() : nullptr);
    // The cell colours and font; bound once for the process, by whichever grid comes first.
    if (settings) DataGridStyle::get_default().initialize(settings);
    if (settings && settings->get_datagrid()) {
        std::string mode = settings->get_datagrid()->get_submit_mode();
        // Lowered by ASCII rules, whatever the locale, because the word becomes part of a widget
        // id: "Cache" leads to btn_submit_cache.
        std::transform(mode.begin(), mode.end(), mode.begin(), [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
        // Other words are ignored. Looking one up would add a null entry to children_, and the
        // call on it would crash. Activating the toggle runs on_submit_toggled, which records the
        // mode.
        if (mode == "live" || mode == "cache" || mode == "transaction")
            dynamic_cast<Gtk::ToggleButton*>(children_["btn_submit_" + mode])->set_active(true);
    }
    try {
        // If the menu resource cannot be loaded, the error is shown and the grid goes on without a
        // context menu.
        auto menus = Gtk::Builder::create_from_resource("/app/ui/Datagrid/view_menu.ui");
        auto menu = std::dynamic_pointer_cast<Gio::MenuModel>(menus->get_object(content ? "menu_content" : "menu_query"));
        pop_menu_table_.set_menu_model(menu);
    } catch (const Glib::Error& e) {
        Dialogs::MessageBox::error(this, e.what());
    }
    update_toolbar_classes(false);
}

void DataGridView::load(const TableModelPtr& model) {
    model_ = model;
    set_shown_model(model_);
    // The current cell, the viewer's binding and the kept row states all refer to rows of the
    // previous model, so they are dropped before the view gets the new rows.
    current_row_.reset();
    current_column_ = 0;
    cell_viewer_->clear();
    forget_loaded();
    selector_->unselect_all();
    // Joining that is still running for the old rows must not go on while the slice and the model
    // behind it change.
    joining_.stop();
    if (view_table_ && has_columns_of(model_)) {
        // The same columns (another page of a table, a query run again): the rows the view holds
        // are rebound in place, and the view forgets its sort and goes back to the top. Rows the
        // view has no cells for join it gradually.
        joining_.get_slice()->set_size(joining_.get_slice()->get_n_items());
        collator_->set_model(model_);
        // Sorting by a null column clears the view's sort. It is asked for only when some column
        // is sorted, because clearing it makes the sorter signal a change and so runs
        // on_sorter_changed.
        bool descending = false;
        if (sorter_ && sorted_column(sorter_->gobj(), descending) >= 0)
            gtk_column_view_sort_by_column(view_table_->gobj(), nullptr, GTK_SORT_ASCENDING);
        if (auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(children_["scroll_table"]))
            scroll->get_vadjustment()->set_value(0);
    } else {
        // Columns of another model: the view forgets its sort with them, and every row joins it
        // anew.
        joining_.get_slice()->set_size(0);
        // The old rows leave before the columns are replaced and the new ones enter after, so no
        // row is ever shown under columns of another model.
        collator_->set_model(nullptr);
        make_grid(model_);
        collator_->set_model(model_);
    }
    show_gradually();
    // A built form is rebuilt on demand.
    if (form_ready_) reset_form();
    // With the form page on show its rows are needed at once, and the layout handler builds them.
    // On another page they wait for the next switch to the form.
    if (stack_->get_visible_child_name() == "form") on_layout_toggled(btn_layout_form_);
}

std::string DataGridView::grouped(long long n) {
    // The locale's separator of thousands; the C locale has none, and "," reads in English.
    const lconv* conventions = std::localeconv();
    const std::string separator =
        conventions && conventions->thousands_sep && *conventions->thousands_sep ? conventions->thousands_sep : ",";
    // The sign is taken off so that it does not count as a digit, and put back at the end: -1234
    // gives "-1,234".
    const std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever the digits still to come number a multiple of three. In
        // 1234567 that is before the 2, with six left, and before the 5, with three left, which
        // gives 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::string DataGridView::page_range_text(long long total, long long limit, long long page) {
    if (total <= 0) return _("No rows");
    // With 2345 rows and 1000 to a page, page 3 starts at 2 * 1000 + 1 = 2001, and its end, 3000,
    // is cut to 2345. A page below 1 counts as page 1 and a limit below 1 as one row.
    const long long first = std::max(0LL, page - 1) * std::max(1LL, limit) + 1;
    const long long last = std::min(total, first + std::max(1LL, limit) - 1);
    // TRANSLATORS: the rows of the shown page and of the whole table, e.g. "Rows 1,001–2,000 of 200,000".
    char* text = g_strdup_printf(_("Rows %s–%s of %s"), grouped(first).c_str(), grouped(last).c_str(),
                                 grouped(total).c_str());
    std::string out = text;
    g_free(text);
    return out;
}

void DataGridView::update_page_info(int total, int limit, int pages, int page) {
    // The page buttons and the page entry reckon from these two numbers, so they must be updated
    // whenever the owner shows another page.
    pages_ = pages;
    page_active_ = page;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%d / %d", page, pages);
    btn_page_number_->set_label(buf);
    btn_page_number_->set_tooltip_text(page_range_text(total, limit, page));
    std::snprintf(buf, sizeof buf, "1 ~ %d", pages);
    entry_page_number_->set_placeholder_text(buf);
}

void DataGridView::update_toolbar_classes(bool changing) {
    // The three looks exclude one another, so all are taken off before one goes on. Unsaved
    // changes win over the other two; without them a visible submit-mode button means normal and a
    // hidden one read-only.
    for (const char* c : {"toolbar-box-changing", "toolbar-box-normal", "toolbar-box-readonly"}) toolbar_->remove_css_class(c);
    toolbar_->add_css_class("slimbar");
    toolbar_->add_css_class(changing ? "toolbar-box-changing"
                                     : btn_submit_mode_->get_visible() ? "toolbar-box-normal" : "toolbar-box-readonly");
}

// The mode has no field of its own. It is the widget name of the menu button, which
// on_submit_toggled copies from the chosen toggle.
std::string DataGridView::get_mode() const { return btn_submit_mode_->get_name(); }

void DataGridView::set_copy_target(const std::string& schema, const std::string& object,
                                   const std::vector<std::string>& key_columns) {
    // Needed for copying rows as SQL statements: without an object name copy_text refuses those
    // forms. The key columns go to the update and delete statements.
    copy_schema_ = schema;
    copy_object_ = object;
    copy_keys_ = key_columns;
}

// ---- cells ------------------------------------------------------------------------------------

void DataGridView::column_setup_handler(const Glib::RefPtr<Gtk::ListItem>& item, int column, DataType type) {
    IGridable::column_setup_handler(item, column, type);
    joining_.cell_made();
    // Query results are read-only; bytes are edited through the cell viewer, not as their summary.
    if (auto* label = dynamic_cast<GridCell*>(item->get_child())) {
        label->set_editable(content_ && !is_binary(type));
        track_cell(*label);
    }
}

void DataGridView::track_cell(GridCell& label) {
    // The cell shows other rows as the view scrolls: its row is read when the user reaches it.
    // Not on focus: the view moves the focus by itself when it redraws a row. Keys reach the
    // current cell through the selection and through editing.
    label.signal_pressed().connect([this, l = &label](guint) {
        // The label owns this handler, so the captured pointer cannot outlive it. Row and column
        // are looked up at the moment of the press.
        if (auto row = row_of(*l)) set_current_cell(row, column_of(*l));
    });
}

void DataGridView::watch_selection() {
    selector_->signal_selection_changed().connect([this](guint, guint) {
        // A click on a cell has made it current already; a selection by other means (keys,
        // select all) makes the first selected row's cell current, in the same column.
        auto selected = selector_->get_selection();
        // Clearing the selection leaves the current cell as it was, so the viewer keeps its
        // content.
        if (selected->is_empty()) return;
        if (current_row_ && model_) {
            const int index = model_->index_of(current_row_);
            // The selection counts places in the shown order, so the row's model index has to be
            // translated before the test. In a sorted view the two differ.
            const int place = index < 0 ? -1 : collator_->to_view(static_cast<std::size_t>(index));
            if (place >= 0 && selected->contains(static_cast<guint>(place))) return;
        }
        if (auto row = collator_->row_at(selected->get_minimum())) set_current_cell(row, current_column_);
    });
}

int DataGridView::first_selected_position() const {
    auto selected = selector_->get_selection();
    // The first row is chosen by its shown place, but the answer is its index in the model; -1
    // means that nothing is selected.
    return selected->is_empty() ? -1 : collator_->to_model(selected->get_minimum());
}

void DataGridView::show_goto_cell() {
    if (!model_) return;
    // The prompt gets the number of rows in the shown order and the number of columns as its
    // limits.
    auto* dialog = Dialogs::GotoCellDialog::create(this, _("Go to cell"), static_cast<unsigned>(collator_->size()),
                                                   static_cast<unsigned>(model_->get_columns().size()));
    if (!dialog) return;
    // Tracked, so a grid closed while the prompt is open is not reached; no column keeps the current one.
    dialog->signal_goto().connect(sigc::track_obj(
        [this](unsigned position, int column) { goto_cell(position, column < 0 ? current_column_ : column); }, *this));
    dialog->present();
}

// The position is a place in the shown order. If there is no row at it, nothing changes.
void DataGridView::goto_cell(std::size_t position, int column) {
    auto row = collator_->row_at(position);
    if (!row || !view_table_) return;
    // A row still waiting to join can be neither selected nor scrolled to, so all of them join
    // first.
    show_all_rows();
    // The second argument clears the rest of the selection.
    selector_->select_item(static_cast<guint>(position), true);
    // The column view's own list scrolls to a place through its action.
    for (auto* child = view_table_->get_first_child(); child; child = child->get_next_sibling())
        if (GTK_IS_LIST_VIEW(child->gobj()))
            gtk_widget_activate_action(child->gobj(), "list.scroll-to-item", "u", static_cast<guint>(position));
    // This comes last on purpose. Selecting the row has already run the selection handler, which
    // may have made it current in the old column; the column asked for is set over that.
    set_current_cell(row, column);
}

void DataGridView::set_current_cell(const RowModelPtr& row, int column) {
    // Clicks, selection changes, editing and the go-to prompt all come through here, so the viewer
    // follows the current cell however it was reached. A null row empties the viewer.
    current_row_ = row;
    current_column_ = column;
    bind_viewer();
}

Providers::Contract::ValueObjectPtr DataGridView::query_cell_value() const {
    // A row deleted since it became current has no index any more and gives no value, although the
    // pointer still holds it.
    if (!current_row_ || !model_ || model_->index_of(current_row_) < 0) return nullptr;
    return current_row_->get_value_at(current_column_);
}

// No text stands for NULL, while an empty text is a value of its own. The result is true when the
// cell holds what was asked for, even if nothing had to change, and false for a read-only grid, a
// missing cell or a refused value.
bool DataGridView::update_cell_value(const std::optional<std::string>& text) {
    const auto value = content_ ? query_cell_value() : nullptr;
    if (!value) return false;
    // The same value again is no edit, as when the user types the text the cell shows.
    if (text ? !value->get_is_null() && value->to_string() == *text : value->get_is_null()) return true;
    const auto& cols = model_->get_columns();
    if (current_column_ < 0 || static_cast<std::size_t>(current_column_) >= cols.size()) return false;
    const auto& column = cols[static_cast<std::size_t>(current_column_)];
    // A pointer of its own keeps the edit and the redraw on one row, even if the current cell
    // moves in between.
    const RowModelPtr row = current_row_;
    try {
        // edit has to come before update: it keeps the row as it was loaded, and after the update
        // the old value would be gone.
        edit(row);
        update(row, current_column_, column->get_data_type(),
               text ? std::optional<std::string_view>(*text) : std::nullopt);
        // The change did not come from the table's own cell, so the table has to be told to draw
        // the row again.
        redraw_row(row);
        show_error("");
        bind_viewer();
        return true;
    } catch (const Tavrin::Error& e) {
        show_error(refusal(column->get_name(), text.value_or(""), e.message()));
        return false;
    }
}

// Runs when editing starts and again when it ends. The start makes the cell current and keeps the
// row as loaded; the end takes over the text.
void DataGridView::editable_editing_handler(GridCell& label) {
    if (label.get_editing()) {
        if (auto row = row_of(label)) {
            set_current_cell(row, column_of(label));
            edit(row);
        }
    } else {
        commit_cell(label);
    }
}

void DataGridView::editable_changed_handler(GridCell& label) {
    // While the user types, the text is not yet a value: it is taken when the editing ends.
    if (!label.get_editing()) commit_cell(label);
}

void DataGridView::commit_cell(GridCell& label) {
    // The label belongs to whichever row the view has bound to it, so the row is asked for now.
    // Without one there is nothing to write to.
    const RowModelPtr row = row_of(label);
    // A cell that shows the beginning of its value is never a typed text.
    if (!row || !model_ || label.get_cut()) return;
    const int column = column_of(label);
    const DataType type = type_of(label);
    const auto shown = display_text(row->get_value_at(column));
    const std::string text = label.get_text();
    // Compared with the display form, because that is what the label was given. A label refilled
    // with its own value therefore causes no edit.
    if (text == shown) return;
    try {
        edit(row);
        update(row, column, type, text);
        // The cell may have worn the look of NULL; now that a typed text was accepted it takes the
        // class of its type.
        label.set_kind_class(type_class(type));
        show_error("");
        // The viewer follows the current cell alone, so an edit elsewhere does not disturb it.
        if (row == current_row_ && column == current_column_) bind_viewer();
    } catch (const Tavrin::Error& e) {
        const auto& cols = model_->get_columns();
        const std::string name = column < static_cast<int>(cols.size()) ? cols[static_cast<std::size_t>(column)]->get_name() : "";
        auto* changed = static_cast<sigc::connection*>(g_object_get_data(G_OBJECT(label.gobj()), "COLUMN.CHANGED"));
        // The handler is blocked while the old text goes back, so that restoring it is not taken
        // for another change by the user.
        if (changed) changed->block();
        label.set_text(shown);
        if (changed) changed->unblock();
        show_error(refusal(name, text, e.message()));
    }
}

void DataGridView::redraw_row(const RowModelPtr& row) {
    if (!model_ || !row) return;
    // The model index is turned into a shown place, since the view is told about places. A row
    // that has left the model is passed over.
    const int index = model_->index_of(row);
    const int view = index < 0 ? -1 : collator_->to_view(static_cast<std::size_t>(index));
    if (view >= 0) collator_->row_changed(static_cast<std::size_t>(view));
}

// ---- edit tracking slots ----------------------------------------------------------------------

void DataGridView::update_dirty(bool dirty) {
    // A read-only grid hides the submit-mode button and keeps no unsaved state. For an editable
    // one the flag is set before the signal goes out, so listeners already see the new state.
    if (!btn_submit_mode_->get_visible()) return;
    data_dirty_ = dirty;
    update_toolbar_classes(dirty);
    signal_data_changed().emit();
}

void DataGridView::update_active(const RowModelPtr& row) {
    if (row == row_active_) return;
    // The request goes out before row_active_ changes, so a listener still finds the row being
    // left. It is also sent when the active row is merely dropped.
    if (row_active_ && get_mode() == "live") signal_save_request_.emit(true);
    if (!row) {
        row_active_.reset();
        return;
    }
    row_active_ = row;
    // The form is filled only while it is on show; on_layout_toggled fills it when the user
    // switches to it.
    if (stack_->get_visible_child_name() == "form") load_form(row);
}

void DataGridView::set_active_directly(const RowModelPtr& row) {
    // Unlike update_active, this asks for no save and fills the form even when the row stays the
    // same.
    row_active_ = row;
    if (row) load_form(row);
}

// ---- selection and rows -----------------------------------------------------------------------

std::vector<RowModelPtr> DataGridView::get_selected_rows() const {
    std::vector<RowModelPtr> rows;
    auto selected = selector_->get_selection();
    // A bitset is walked in ascending order, so the rows come out in the order shown and not in
    // the order of the clicks.
    for (auto it = selected->begin(); it != selected->end(); ++it)
        if (auto row = collator_->row_at(*it)) rows.push_back(row);
    return rows;
}

void DataGridView::rows_delete_clicked_handler() {
    // The rows are gathered before the first deletion, because a removal shifts the places that
    // the selection counts in.
    auto rows = get_selected_rows();
    // With no row selected, the row of the current cell: the one just typed into from the keyboard.
    if (rows.empty() && current_row_ && model_ && model_->index_of(current_row_) >= 0) rows.push_back(current_row_);
    if (rows.empty()) return;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) delete_row(*it);
    update_toolbar_classes(true);
}

void DataGridView::select_inverse() {
    // Rows that have not joined are missing from the selection and could not be selected by the
    // inversion, so all join first.
    show_all_rows();
    const guint n = static_cast<guint>(collator_->size());
    auto selected = selector_->get_selection();
    auto inverse = Gtk::Bitset::create();
    // With five rows and places 1 and 3 selected, the full range 0 to 4 less the selection leaves
    // 0, 2 and 4. The second set passed below is the mask of places that may change: here the
    // whole range, so that the old selection is cleared too.
    inverse->add_range(0, n);
    inverse->subtract(selected);
    auto all = Gtk::Bitset::create();
    all->add_range(0, n);
    selector_->set_selection(inverse, all);
}

void DataGridView::popup_menu(double x, double y) {
    // From the table's coordinates to the grid's, where the menu lives.
    double gx = x, gy = y;
    view_table_->translate_coordinates(*this, x, y, gx, gy);
    // A rectangle without size makes the menu point at the exact spot instead of at an area.
    Gdk::Rectangle where(static_cast<int>(gx), static_cast<int>(gy), 0, 0);
    pop_menu_table_.set_pointing_to(where);
    pop_menu_table_.popup();
}

void DataGridView::on_sorter_changed() {
    // A new order moves every row: what was selected by place would name other rows.
    selector_->unselect_all();
    bool descending = false;
    const int column = sorted_column(sorter_->gobj(), descending);
    // A negative column means that no column is sorted, the same test as load makes; it is passed
    // on as it is.
    collator_->sort(column, descending);
}

// ---- toolbar ----------------------------------------------------------------------------------

void DataGridView::request_page(int page) { signal_page_request_.emit(page); }

void DataGridView::on_submit_toggled(Gtk::ToggleButton* toggle) {
    // Switching from one mode to another signals twice, once for the button released and once for
    // the one pressed. The released one is ignored.
    if (!toggle->get_active()) return;
    // The name is what get_mode returns, so it has to be set before the signal below; a listener
    // would otherwise read the old mode.
    btn_submit_mode_->set_name(toggle->get_name());
    copy_look(toggle, btn_submit_mode_);
    signal_mode_request_.emit(toggle->get_name());
}

// load and set_members also call this, to have the form rebuilt and filled. That is why the second
// half goes by the page on show and not by the toggle's state.
void DataGridView::on_layout_toggled(Gtk::ToggleButton* toggle) {
    if (toggle->get_active()) {
        // The chart layout has no page: the shown page stays.
        if (toggle->get_name() != "chart") stack_->set_visible_child(toggle->get_name());
        copy_look(toggle, btn_layout_mode_);
    }
    if (stack_->get_visible_child_name() != "form") return;
    // The form is built on its first showing and not with the model, which spares grids that never
    // show it. A missing active row falls back to the first row in the shown order.
    if (!form_ready_ && model_) make_form(model_);
    if (!row_active_ && model_ && collator_->size() > 0) row_active_ = collator_->row_at(0);
    if (row_active_) load_form(row_active_);
}

void DataGridView::on_viewer_toggled(Gtk::ToggleButton* toggle) {
    if (!toggle->get_active()) return;
    copy_look(toggle, btn_viewer_mode_);
    // Visibility is settled before bind_viewer, which does nothing for a hidden viewer.
    viewer_->set_visible(!btn_viewer_hide_->get_active());
    if (toggle->get_name() != "hide") cell_viewer_->set_active(toggle->get_name());
    bind_viewer();
    // The divider goes to 60 percent of the grid's height: 500 pixels put it at 300. With nothing
    // selected it stays where it is.
    if (viewer_->get_visible() && selector_->get_selection()->get_size() > 0)
        paned_->set_position(static_cast<int>(std::lround(get_height() * 0.6)));
}

void DataGridView::page_refresh_clicked_handler() {
    // Without unsaved changes the same page is simply asked for again. Otherwise the user must
    // agree first, because the new rows would replace the edited ones.
    if (!data_dirty_) {
        request_page(page_active_);
        return;
    }
    ask_discard(true);
}

void DataGridView::data_discard_clicked_handler() {
    // With nothing to lose the button does nothing and no question appears.
    if (data_dirty_) ask_discard(true);
}

void DataGridView::ask_discard(bool then_reload) {
    // The alert answers on the main loop: the grid is held until then.
    reference();
    Dialogs::MessageBox::ask_confirm(
        this, _("Do you want to discard changes?"), _("All data will be lost"), {_("Cancel"), _("No"), _("Yes")},
        [this, then_reload](const Verdane::AsyncResultPtr& result) {
            // Answers are counted from 0 in the order of the list above, so 2 is Yes; with Cancel
            // or No the changes stay.
            if (Dialogs::MessageBox::ask_confirm_finish(result) == 2) {
                discard();
                if (then_reload) request_page(page_active_);
            }
            // Pairs with the reference taken above and comes last, since it may free the grid if
            // it was closed in the meantime.
            unreference();
        });
}

// ---- the form ---------------------------------------------------------------------------------

void DataGridView::make_form(const TableModelPtr& model) {
    // Adds a row for each named column and picks its editor by type: a switch, a viewer panel, a
    // picker, a check list, a combo box or, failing these, a text entry. The editors start without
    // a row's values; load_form brings those in.
    if (!model) return;
    const auto& cols = model->get_columns();
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const auto& name = cols[i]->get_name();
        if (name.empty()) {
            // The name serves as title and as lookup key, so a column without one gets no row. The
            // columns after it keep their own index in the model.
            g_critical("DataGridView::make_form: column %zu has no name", i);
            continue;
        }
        const DataType type = cols[i]->get_data_type();
        GtkWidget* row = nullptr;
        GtkWidget* editor = nullptr;
        if (type == DataType::Boolean) {
            row = adw_action_row_new();
            editor = gtk_switch_new();
            gtk_widget_set_valign(editor, GTK_ALIGN_CENTER);
            adw_action_row_add_suffix(ADW_ACTION_ROW(row), editor);
            adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), editor);
        } else if (is_binary(type)) {
            // Bytes are shown and edited in a cell viewer panel of their own.
            auto* panel = build_binary_editor();
            // In a query result the panel still shows the bytes but takes no changes.
            panel->set_editable(content_);
            watch_viewer(*panel);
            auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
            gtk_widget_set_margin_top(box, 6);
            gtk_widget_set_margin_bottom(box, 6);
            gtk_widget_set_margin_start(box, 12);
            gtk_widget_set_margin_end(box, 12);
            auto* title = gtk_label_new(name.c_str());
            gtk_label_set_xalign(GTK_LABEL(title), 0);
            gtk_box_append(GTK_BOX(box), title);
            gtk_box_append(GTK_BOX(box), GTK_WIDGET(panel->gobj()));
            row = adw_preferences_row_new();
            gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), box);
            gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), FALSE);
            // The panel is recorded as the editor, not the box around it, because load_form
            // recognises a binary column by the panel's class.
            editor = GTK_WIDGET(panel->gobj());
        } else if (const auto picker = picker_mode(type)) {
            auto* widget = *picker == Widgets::DateTimePickerMode::Date ? Widgets::FormHelper::build_date_widget()
                           : *picker == Widgets::DateTimePickerMode::Time ? Widgets::FormHelper::build_time_widget()
                                                                          : Widgets::FormHelper::build_datetime_widget();
            // Tracking drops the handler together with the grid. It also runs when load_form sets
            // the picker, and form_write ignores it then.
            widget->signal_changed().connect(sigc::track_obj(
                [this, widget] { form_write(GTK_WIDGET(widget->gobj()), picked_text(*widget)); },
                *this));
            editor = GTK_WIDGET(widget->gobj());
            row = action_row(editor, true);
        } else if (auto found = members_.find(name); found != members_.end() && type == DataType::Set) {
            // A check per member; the value is the checked members in their declared order.
            auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
            gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
            for (const auto& member : found->second) {
                auto* check = gtk_check_button_new_with_label(member.c_str());
                // The check button owns its own copy of the member's text and frees it when it
                // goes; checked_members and load_form read it from there.
                g_object_set_data_full(G_OBJECT(check), "FORM.MEMBER", g_strdup(member.c_str()), g_free);
                g_signal_connect(check, "toggled",
                                 G_CALLBACK(Helpers::guarded<[](GtkCheckButton* c, DataGridView* self) {
                                     // The column's index and type are attached to the box that
                                     // holds the checks, so the parent is passed on as the editor,
                                     // not the button that was clicked.
                                     GtkWidget* list = gtk_widget_get_parent(GTK_WIDGET(c));
                                     self->form_write(list, checked_members(list));
                                 }>),
                                 this);
                gtk_box_append(GTK_BOX(box), check);
            }
            editor = box;
            // No single one of the checks could stand for the row, so a click on the row itself
            // activates nothing.
            row = action_row(editor, false);
        } else if (found != members_.end() && type == DataType::Enum) {
            // found was declared in the condition above and stays in scope along the chain. A SET
            // or ENUM column without a known member list gets the plain entry below.
            auto* combo = Widgets::FormHelper::build_list_widget(found->second, false);
            combo->set_hexpand(false);
            combo->set_valign(Gtk::Align::CENTER);
            gtk_accessible_update_property(GTK_ACCESSIBLE(combo->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
            combo->signal_changed().connect(sigc::track_obj(
                [this, combo] { form_write(GTK_WIDGET(combo->gobj()), std::string(combo->get_active_text())); }, *this));
            editor = GTK_WIDGET(combo->gobj());
            row = action_row(editor, true);
        } else {
            // An entry row is its own editor, so both pointers name the same widget.
            row = adw_entry_row_new();
            editor = row;
            // The tests rely on the order in which DataType declares its values: a type added
            // inside one of these ranges counts as a number. The input purpose is a hint for
            // on-screen keyboards and rejects nothing.
            const bool number = (type >= DataType::Int8 && type <= DataType::UInt64) ||
                                (type >= DataType::Money && type <= DataType::Double);
            adw_entry_row_set_input_purpose(ADW_ENTRY_ROW(row), number ? GTK_INPUT_PURPOSE_NUMBER : GTK_INPUT_PURPOSE_FREE_FORM);
        }
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), name.c_str());
        // A column name is plain text; read as markup, a name with "&" or "<" in it would not show
        // as it is.
        adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
        // Both widgets carry the numbers, because load_form reads the index from the row while
        // form_write reads it from the editor.
        for (GtkWidget* w : {row, editor}) {
            g_object_set_data(G_OBJECT(w), key_index, GINT_TO_POINTER(static_cast<int>(i)));
            g_object_set_data(G_OBJECT(w), key_type, GINT_TO_POINTER(static_cast<int>(type)));
        }
        g_object_set_data(G_OBJECT(row), "FORM.EDITOR", editor);
        if (ADW_IS_ENTRY_ROW(editor)) {
            // Written as typed, as an edit in the table is: the row is marked at once.
            g_signal_connect(editor, "changed",
                             G_CALLBACK(Helpers::guarded<[](AdwEntryRow* r, DataGridView* self) {
                                 self->form_write(GTK_WIDGET(r), std::string(gtk_editable_get_text(GTK_EDITABLE(r))));
                             }>),
                             this);
        } else if (GTK_IS_SWITCH(editor)) {
            g_signal_connect(editor, "notify::active",
                             G_CALLBACK(Helpers::guarded<[](GtkSwitch* s, GParamSpec*, DataGridView* self) {
                                 // The value is handed over as text like that of the other
                                 // editors, in words that load_form recognises when it sets the
                                 // switch again.
                                 self->form_write(GTK_WIDGET(s), std::string(gtk_switch_get_active(s) ? "true" : "false"));
                             }>),
                             this);
        }
        adw_preferences_group_add(view_form_, row);
        // The group owns the row; this list merely remembers it for load_form and reset_form.
        elements_.push_back(row);
    }
    form_ready_ = true;
}

void DataGridView::load_form(const RowModelPtr& row) {
    if (!row) {
        g_critical("DataGridView::load_form: no row");
        return;
    }
    // Setting an editor's content fires the same signals as typing. While this flag stands
    // form_write ignores them, so showing a row is not taken for editing it.
    filling_form_ = true;
    for (GtkWidget* element : elements_) {
        auto* editor = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(element), "FORM.EDITOR"));
        const int column = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(element), key_index));
        const auto value = row->get_value_at(column);
        if (ADW_IS_ENTRY_ROW(editor)) {
            // NULL and an empty text look alike in an entry. Nothing is written back at this
            // point, so the difference survives in the row.
            gtk_editable_set_text(GTK_EDITABLE(editor), value && !value->get_is_null() ? value->to_string().c_str() : "");
        } else if (GTK_IS_SWITCH(editor)) {
            // Anything but a true value (NULL included) shows the switch off.
            const std::string text = value && !value->get_is_null() ? value->to_string() : "";
            gtk_switch_set_active(GTK_SWITCH(editor), text == "true" || text == "1");
        } else if (auto* panel = dynamic_cast<CellViewer*>(Glib::wrap(editor))) {
            // The panel works on the row itself and not on a text; its edits come back through
            // watch_viewer.
            panel->bind(row, column);
        } else if (auto* picker = dynamic_cast<Widgets::DateTimePicker*>(Glib::wrap(editor))) {
            // A value that picked_value cannot express arrives here as an empty DateTime.
            picker->set_datetime(picked_value(value));
        } else if (GTK_IS_COMBO_BOX(editor)) {
            // A text that is no member (NULL, or a member dropped since) selects nothing.
            const std::string text = value && !value->get_is_null() ? value->to_string() : "";
            const auto found = members_.find(name_of(element));
            // The place in the member list serves as the place in the combo box, which was built
            // from the same list; -1 means no choice.
            int active = -1;
            if (found != members_.end()) {
                const auto at = std::find(found->second.begin(), found->second.end(), text);
                if (at != found->second.end()) active = static_cast<int>(at - found->second.begin());
            }
            gtk_combo_box_set_active(GTK_COMBO_BOX(editor), active);
        } else if (GTK_IS_BOX(editor)) {
            // A box reached here is the check list of a SET column. Panels and pickers are tested
            // for first because they may be boxes as well.
            const std::string text = value && !value->get_is_null() ? value->to_string() : "";
            const auto chosen = set_members_of(text);
            for (GtkWidget* c = gtk_widget_get_first_child(editor); c; c = gtk_widget_get_next_sibling(c)) {
                const char* member = static_cast<const char*>(g_object_get_data(G_OBJECT(c), "FORM.MEMBER"));
                // Members are compared whole, so "red" is not checked because of "dark red". A
                // member in the value that is no longer declared has no check button and does not
                // show.
                gtk_check_button_set_active(GTK_CHECK_BUTTON(c),
                                            member && std::find(chosen.begin(), chosen.end(), member) != chosen.end());
            }
        }
    }
    filling_form_ = false;
}

void DataGridView::set_members(std::map<std::string, std::vector<std::string>> members) {
    // Rebuilding throws away the editors, and with them the focus, so an equal map changes
    // nothing.
    if (members == members_) return;
    members_ = std::move(members);
    // A form not yet built will use the new lists when make_form runs.
    if (!form_ready_) return;
    reset_form();
    if (stack_->get_visible_child_name() == "form") on_layout_toggled(btn_layout_form_);
}

void DataGridView::form_write(GtkWidget* editor, const std::optional<std::string>& text) {
    // Nothing is written while load_form is filling the editors, while no row is active, or in a
    // query result.
    if (filling_form_ || !row_active_ || !content_) return;
    const int column = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(editor), key_index));
    const auto type = static_cast<DataType>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(editor), key_type)));
    try {
        edit(row_active_);
        update(row_active_, column, type, text);
        // The table may show the same row, so its cells are drawn again.
        redraw_row(row_active_);
        show_error("");
    } catch (const Tavrin::Error& e) {
        const auto& cols = model_->get_columns();
        // After a refusal the editor keeps what was typed, so the user can correct it;
        // commit_cell, by contrast, puts the old text back.
        show_error(refusal(cols[static_cast<std::size_t>(column)]->get_name(), text.value_or(""), e.message()));
    }
}

void DataGridView::reset_form() {
    // Removing a row from the group may free it, so the pointers are dropped right after. With the
    // ready flag down, on_layout_toggled builds the form again.
    for (GtkWidget* element : elements_) adw_preferences_group_remove(view_form_, element);
    elements_.clear();
    form_ready_ = false;
}

void DataGridView::form_move(int where) {
    const std::size_t n = collator_->size();
    // Without this test n - 1 would wrap round to a huge place.
    if (n == 0) return;
    // Moves follow the shown order, so the active row's index is translated first. A row that is
    // gone, or none at all, gives -1, and both previous and next then lead to the first row.
    const int index = row_active_ ? model_->index_of(row_active_) : -1;
    const int current = index < 0 ? -1 : collator_->to_view(static_cast<std::size_t>(index));
    std::size_t target = 0;
    switch (where) {
    case 0: target = 0; break;
    case 1: target = current <= 0 ? 0 : static_cast<std::size_t>(current - 1); break;
    // On the last of five rows current is 4, and min(5, 4) keeps it there. Likewise, previous on
    // row 0 stays at 0.
    case 2: target = current < 0 ? 0 : std::min(static_cast<std::size_t>(current + 1), n - 1); break;
    default: target = n - 1;
    }
    set_active_directly(collator_->row_at(target));
}

// ---- copying ----------------------------------------------------------------------------------

Copying::Rows DataGridView::copied_rows() const {
    Copying::Rows rows;
    // Besides the row itself goes the state get_loaded holds for it, so statements can draw on the
    // values from before an edit.
    for (auto& row : get_selected_rows()) rows.push_back({row, get_loaded(row)});
    return rows;
}

std::string DataGridView::copy_text(const std::string& form, const std::string& delimiter, DataAction action) {
    if (!model_) return {};
    const auto& columns = model_->get_columns();
    const auto rows = copied_rows();
    // Statements have to name a table. For rows without a copy target the result is empty and the
    // clipboard stays untouched.
    if (form == "insert" || form == "update" || form == "delete") {
        if (copy_object_.empty()) {
            g_critical("DataGridView: no table to copy statements for");
            return {};
        }
        if (form == "insert") return Copying::as_sql_insert(copy_schema_, copy_object_, columns, rows);
        // The key columns go along for the rows to be identified by; an insert has no need of
        // them.
        if (form == "update") return Copying::as_sql_update(copy_schema_, copy_object_, columns, rows, copy_keys_);
        return Copying::as_sql_delete(copy_schema_, copy_object_, columns, rows, copy_keys_);
    }
    if (form == "text") return Copying::as_text(columns, rows);
    if (form == "dsv") {
        // An empty selection copies no data; the header alone is still a header.
        if (rows.empty() && action != DataAction::ColumnOnly) return {};
        return Copying::as_dsv(columns, rows, delimiter, action);
    }
    if (form == "array") return Copying::as_array(columns, rows);
    if (form == "table") return Copying::as_table(columns, rows);
    if (form == "json") return Copying::as_json(columns, rows);
    // A form name not listed above gives an empty text, so the callers below must spell it exactly
    // as it is compared here.
    return {};
}

void DataGridView::clipboard_update(const std::string& text) {
    // A copy that yields nothing leaves what the clipboard held before.
    if (text.empty()) return;
    get_clipboard()->set_text(text);
}

void DataGridView::rows_copy_as_sql_insert() { clipboard_update(copy_text("insert")); }
void DataGridView::rows_copy_as_sql_update() { clipboard_update(copy_text("update")); }
void DataGridView::rows_copy_as_sql_delete() { clipboard_update(copy_text("delete")); }
void DataGridView::rows_copy_as_text() { clipboard_update(copy_text("text")); }
void DataGridView::rows_copy_as_dsv(const std::string& delimiter, DataAction action) {
    clipboard_update(copy_text("dsv", delimiter, action));
}
void DataGridView::rows_copy_as_array() { clipboard_update(copy_text("array")); }
void DataGridView::rows_copy_as_table() { clipboard_update(copy_text("table")); }
void DataGridView::rows_copy_as_json() { clipboard_update(copy_text("json")); }

void DataGridView::columns_copy_name(bool full) {
    if (!model_) return;
    std::string text;
    for (const auto& c : model_->get_columns()) {
        // The tab goes before a name once something has been written, so none leads or trails.
        if (!text.empty()) text += "\t";
        // The full form is the formatted object name, a dot and the quoted column name. Without a
        // copy target it falls back to the bare name.
        text += full && !copy_object_.empty()
                    ? Verdane::Helpers::DatabaseHelper::format_object_name(copy_schema_, copy_object_) + "." +
                          Verdane::Helpers::Sql::quote_identifier(c->get_name())
                    : c->get_name();
    }
    clipboard_update(text);
}

// ---- paste ------------------------------------------------------------------------------------

void DataGridView::rows_new_and_paste() {
    // The clipboard answers later on the main loop, so the grid is held until then, even if it is
    // closed meanwhile.
    reference();
    get_clipboard()->read_text_async([this](const Glib::RefPtr<Gio::AsyncResult>& result) {
        try {
            // Finishing the read throws if the clipboard cannot supply text; the user then gets a
            // message and no row is touched.
            paste_text(get_clipboard()->read_text_finish(result));
        } catch (const Glib::Error& e) {
            char* text = g_strdup_printf(_("Failed to read clipboard data: %s"), e.what());
            Dialogs::MessageBox::error(this, text);
            g_free(text);
        }
        // Reached after success and failure alike, and last, as it may free the grid.
        unreference();
    });
}

void DataGridView::paste_text(const std::string& text) {
    // Pasting needs a model, some text and an editable grid; otherwise it does nothing.
    if (!model_ || text.empty() || !content_) return;
    const auto lines = Copying::parse_rows(text);
    if (lines.empty()) return;
    // The selection is copied once, because rows inserted further down shift the places it counts
    // in.
    const auto selected = get_selected_rows();
    // In live mode leaving a row asks for a save, so several lines would be sent off one by one.
    // Activating the toggle runs on_submit_toggled, which changes the mode before the first row is
    // written.
    if (lines.size() > 1 && get_mode() == "live") btn_submit_cache_->set_active(true);
    const auto& columns = model_->get_columns();
    std::vector<std::string> refused;
    // Selected rows are overwritten first, then new ones follow. With two rows selected and four
    // lines, lines one and two go into the selected rows, line three into a new row after the
    // second, and line four into another after that. With nothing selected, a row is created for
    // each line.
    RowModelPtr target = selected.empty() ? model_->create_row() : selected[0];
    for (std::size_t i = 0; i < lines.size(); ++i) {
        edit(target);
        // Fields beyond the last column are dropped, and cells without a field in the line keep
        // their value. A field without text writes NULL.
        for (std::size_t j = 0; j < columns.size() && j < lines[i].size(); ++j) {
            try {
                update(target, static_cast<int>(j), columns[j]->get_data_type(),
                       lines[i][j] ? std::optional<std::string_view>(*lines[i][j]) : std::nullopt);
            } catch (const Tavrin::Error& e) {
                // A refused field is noted and the paste carries on with the next one, so one bad
                // value does not lose the rest.
                refused.push_back(refusal(columns[j]->get_name(), lines[i][j].value_or(""), e.message()));
            }
        }
        if (i + 1 == lines.size()) break;
        if (selected.empty()) {
            target = model_->create_row();
        } else if (i + 1 < selected.size()) {
            target = selected[i + 1];
        } else {
            // After the selection: a new row right after the row just written.
            auto row = model_->template_row();
            // Taken from the model and not from the shown order, since insert counts in the model:
            // after a row at 4 the new one goes to 5.
            const int at = model_->index_of(target);
            model_->insert(at < 0 ? -1 : at + 1, row);
            target = row;
        }
    }
    update_dirty(true);
    // The error bar shows the first refusal and counts the others: three refusals give the first
    // message followed by " (+2)".
    if (!refused.empty()) show_error(refused.front() + (refused.size() > 1 ? " (+" + std::to_string(refused.size() - 1) + ")" : ""));
}

// ---- messages ---------------------------------------------------------------------------------

void DataGridView::show_error(const std::string& text) {
    // An empty text closes the bar, which is how a successful edit clears the message of an
    // earlier one.
    error_label_->set_text(text);
    error_revealer_->set_reveal_child(!text.empty());
}

// A closed bar counts as no error, whatever its label holds.
std::string DataGridView::get_error() const { return error_revealer_->get_reveal_child() ? error_label_->get_text() : ""; }

// ---- actions ----------------------------------------------------------------------------------

void DataGridView::install_actions() {
    // The group's commands, run on this grid: its context menu and keys work wherever it stands.
    actions_ = Gio::SimpleActionGroup::create();
    // The lambda copies the command's function, so it does not depend on the loop variable. A
    // command that is not ready is still added, but disabled, so a menu item for it shows greyed.
    for (const auto& command : GridCommands::all())
        actions_->add_action(command.name, [this, run = command.run] { run(this); })->set_enabled(command.ready);
    // Menus and shortcuts reach these actions by the group's prefix, as "datagrid." followed by
    // the command's name.
    insert_action_group("datagrid", actions_);
}

} // namespace Tavrin::DataGrid
