/*
 * Builds the two option pages of the MariaDB routine designer and moves data between their widgets
 * and a MetaFunction. load fills the widgets, save writes them back, and user edits that alter the
 * routine are reported through make_dirty_and_event. Changes the pages make themselves are kept
 * out of that by loading_, or by the definer list's own filling state. On the definition page a
 * parameter row is one text, which its cells parse and recompose one part at a time. initialize
 * has to come before load, because load picks entries from lists that initialize fills.
 */
#include "application/Objects/Routine/RoutinePages.hpp"

#include "application/Editor/CodeView.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Objects/PageRows.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "Providers/Contract/ServerSetting.hpp"
#include "core/Contracts/Database/DbMetaType.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Helpers/SqlParameter.hpp"
#include "core/Helpers/StringHelper.hpp"
#include "core/Model/MetaFunction.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/columnview.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/entrycompletion.h>
#include <gtkmm/liststore.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/switch.h>

namespace Tavrin::Objects::Routine {

using Verdane::Contracts::Database::DbMetaType;
using Verdane::MetaModel::MetaFunction;
namespace Sql = Verdane::Helpers::Sql;
using Verdane::Helpers::StringHelper;
using PageRows::add_row;
using PageRows::combo;

namespace {

// Tells add_column which part of a parameter's text a column shows and edits.
enum Part { name_part, direction_part, type_part, value_part };

// Gives null for a null object and for one that is not a MetaFunction; load and save then return
// without changing anything.
MetaFunction* function_of(const WorkPage::MetaObjectPtr& meta) { return dynamic_cast<MetaFunction*>(meta.get()); }

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(g_ascii_toupper(c));
    return text;
}

// The leading type name of a type as written ("varchar(20) CHARSET x" gives "VARCHAR"), and the
// rest as written.
std::pair<std::string, std::string> split_type(const std::string& type) {
    std::size_t end = 0;
    while (end < type.size() && (g_ascii_isalnum(type[end]) || type[end] == '_')) ++end;
    // The name is upper-cased to serve as a combo box id; the rest keeps its leading space or
    // bracket, so that joining both gives a type again. "int unsigned" splits into "INT" and "
    // unsigned", "decimal(10,2)" into "DECIMAL" and "(10,2)".
    return {upper(type.substr(0, end)), type.substr(end)};
}

// An entry as its parts; an entry that names no parameter yet starts as "unnamed".
Sql::RoutineParameter parts_of(const std::string& text) {
    // The fallback sets only the name and leaves the other parts at their defaults, so that a type
    // or test value entered first can still be composed into an entry.
    if (auto parameter = Sql::parse_parameter(text)) return *parameter;
    Sql::RoutineParameter fresh;
    fresh.name = "unnamed";
    return fresh;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Definition page

FunctionGeneralMariaDB::FunctionGeneralMariaDB(const EditorSettingPtr& editor,
                                               Tavrin::IntelliSense::DataHostManager* datahosts, bool is_function)
    : is_function_(is_function) {
    datahosts_ = datahosts;
    set_spacing(10);
    set_margin(10);
    GtkWidget* group = adw_preferences_group_new();
    append(*Glib::wrap(group));

    GtkWidget* returns = adw_expander_row_new();
    expander_return_type_ = ADW_EXPANDER_ROW(returns);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(returns), _("Return type"));
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(returns), FALSE);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), returns);
    combo_return_type_ = combo(_("Return type name"));
    combo_return_type_->set_size_request(300, -1);
    Helpers::name_inner_buttons(GTK_WIDGET(combo_return_type_->gobj()), _("Return type name"));
    entry_return_extra_ = Gtk::make_managed<Gtk::Entry>();
    entry_return_extra_->set_size_request(300, -1);
    entry_return_extra_->set_max_width_chars(30);
    entry_return_extra_->set_valign(Gtk::Align::CENTER);
    entry_return_extra_->set_placeholder_text(_("(N) / (N,M) / (enum) / charset"));
    entry_return_extra_->set_tooltip_text(_("Support formats: length - (N) / decimal - (length,decimal) / enum - (enum "
                                            "value) / character set - charset name"));
    Helpers::name_widget(GTK_WIDGET(entry_return_extra_->gobj()), _("Return type extras"));
    add_row(returns, _("Return type name"), combo_return_type_, nullptr, true);
    add_row(returns, _("Return type extras"), entry_return_extra_, nullptr, true);
    gtk_widget_set_visible(returns, is_function_);

    GtkWidget* parameters = adw_expander_row_new();
    expander_parameters_ = ADW_EXPANDER_ROW(parameters);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(parameters), _("Parameters list"));
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(parameters), FALSE);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), parameters);
    toolbar_ = Gtk::make_managed<Widgets::Toolbar>();
    toolbar_->set_valign(Gtk::Align::CENTER);
    // One line per button. A null label stands for a separator, a null command for appending an
    // empty row, since append_entry takes an argument and does not fit the member pointer type.
    const struct {
        const char* label;
        const char* tooltip;
        const char* icon;
        void (FunctionGeneralMariaDB::*command)();
    } buttons[] = {
        {N_("Append"), N_("Append a new item on the end"), "list-add-symbolic", nullptr},
        {N_("Delete"), N_("Delete selected item"), "edit-delete-symbolic", &FunctionGeneralMariaDB::rows_delete},
        {nullptr, nullptr, nullptr, nullptr},
        {N_("Move up"), N_("Move selected item forward"), "go-up-symbolic", &FunctionGeneralMariaDB::rows_move_up},
        {N_("Move down"), N_("Move selected item backward"), "go-down-symbolic", &FunctionGeneralMariaDB::rows_move_down},
    };
    for (const auto& b : buttons) {
        if (!b.label) {
            toolbar_->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL));
            continue;
        }
        auto* button = Widgets::tool_button(nullptr, _(b.label), _(b.tooltip), b.icon);
        // Copied out because the table is a local of this constructor and is gone by the time a
        // button is clicked.
        const auto command = b.command;
        button->signal_clicked().connect([this, command] {
            if (command) (this->*command)();
            else append_entry("");
        });
        toolbar_->append(*button);
    }
    toolbar_->set_style(Widgets::ToolbarStyle::Icon);
    // Both rows start open: the definition is what the page is for; collapsed, they sum it up.
    adw_expander_row_set_expanded(expander_return_type_, TRUE);
    adw_expander_row_set_expanded(expander_parameters_, TRUE);
    adw_expander_row_add_action(expander_parameters_, GTK_WIDGET(toolbar_->gobj()));

    entries_ = Gio::ListStore<ParameterEntry>::create();
    selection_ = Gtk::MultiSelection::create(entries_);
    view_parameters_ = Gtk::make_managed<Gtk::ColumnView>(selection_);
    view_parameters_->set_show_row_separators(true);
    view_parameters_->set_show_column_separators(true);
    Helpers::name_widget(GTK_WIDGET(view_parameters_->gobj()), _("Parameters list"));
    // Both models start empty, and the page holds a reference to each until its destructor. The
    // cells share these same models, so rows that initialize adds also show up in cells that
    // already exist.
    types_ = gtk_list_store_new(1, G_TYPE_STRING);
    directions_ = gtk_list_store_new(1, G_TYPE_STRING);
    add_column(_("Name"), name_part);
    add_column(_("Direction"), direction_part);
    add_column(_("Type"), type_part);
    add_column(_("Test value"), value_part);
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_child(*view_parameters_);
    scroll->set_size_request(-1, 200);
    scroll->set_has_frame(true);
    adw_expander_row_add_row(expander_parameters_, GTK_WIDGET(scroll->gobj()));
    Helpers::name_row_controls(group);

    editor_definition_ = build_editor_page(*this, "/app/ui/Objects/Trigger/definition.ui", "editor_definition");
    if (editor) editor_definition_->initialize(editor);
    Helpers::name_widget(GTK_WIDGET(editor_definition_->get_editor()), _("Routine body"));
    // Loading sets the text through the same widget and signal, so without the loading_ test
    // opening a routine would mark it as edited.
    editor_definition_->signal_changed().connect([this] {
        if (!loading_) make_dirty_and_event();
    });
    combo_return_type_->signal_changed().connect([this] {
        if (!loading_) make_dirty_and_event();
    });
    entry_return_extra_->signal_changed().connect([this] {
        if (!loading_) make_dirty_and_event();
    });
    g_signal_connect_swapped(returns, "notify::expanded", G_CALLBACK(Helpers::guarded<([](FunctionGeneralMariaDB* page) {
                                 page->refresh_titles();
                             })>),
                             this);
    g_signal_connect_swapped(parameters, "notify::expanded", G_CALLBACK(Helpers::guarded<([](FunctionGeneralMariaDB* page) {
                                 page->toolbar_->set_sensitive(adw_expander_row_get_expanded(page->expander_parameters_));
                                 page->refresh_titles();
                             })>),
                             this);
    // The rows were expanded before their handlers were connected, so the titles need one call
    // here.
    refresh_titles();
}

// The handlers carry a raw pointer to this page, so they are cut before its members go. Cells may
// still hold references to the two models, so the page gives up only its own.
FunctionGeneralMariaDB::~FunctionGeneralMariaDB() {
    g_signal_handlers_disconnect_by_data(expander_return_type_, this);
    g_signal_handlers_disconnect_by_data(expander_parameters_, this);
    for (auto& [item, connection] : bound_) connection.disconnect();
    if (types_) g_object_unref(types_);
    if (directions_) g_object_unref(directions_);
}

// Sets up one column in three stages: setup builds the bare widget, bind shows a row in it, unbind
// cuts the link again. GTK reuses a cell for different rows as the list scrolls, so anything tied
// to a row belongs in bind and not in setup.
void FunctionGeneralMariaDB::add_column(const char* title, int part) {
    auto factory = Gtk::SignalListItemFactory::create();
    const Glib::ustring label = title;
    factory->signal_setup().connect([this, part, label](const Glib::RefPtr<Gtk::ListItem>& item) {
        Gtk::Widget* cell = nullptr;
        if (part == direction_part) {
            GtkWidget* box = gtk_combo_box_new_with_model(GTK_TREE_MODEL(directions_));
            GtkCellRenderer* text = gtk_cell_renderer_text_new();
            gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(box), text, TRUE);
            gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(box), text, "text", 0);
            // Column 0 is both the text shown and the id, so get_active_id returns the direction
            // word that goes straight into the entry's mode.
            gtk_combo_box_set_id_column(GTK_COMBO_BOX(box), 0);
            cell = Glib::wrap(box);
        } else {
            auto* entry = Gtk::make_managed<Gtk::Entry>();
            if (part == name_part) {
                entry->set_placeholder_text(_("Parameter name"));
                entry->set_input_purpose(Gtk::InputPurpose::NAME);
            } else if (part == value_part) {
                entry->set_placeholder_text(_("Test value"));
            } else {
                // Any type as written; the completion offers the type names.
                entry->set_placeholder_text(_("Type"));
                auto completion = Gtk::EntryCompletion::create();
                gtk_entry_completion_set_model(completion->gobj(), GTK_TREE_MODEL(types_));
                gtk_entry_completion_set_text_column(completion->gobj(), 0);
                completion->set_minimum_key_length(1);
                entry->set_completion(completion);
            }
            cell = entry;
        }
        Helpers::name_widget(GTK_WIDGET(cell->gobj()), label.c_str());
        if (part == direction_part) Helpers::name_inner_buttons(GTK_WIDGET(cell->gobj()), label.c_str());
        item->set_child(*cell);
    });
    // The row's text shown, then the handler that writes this cell's part back into it.
    factory->signal_bind().connect([this, part](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto entry = std::dynamic_pointer_cast<ParameterEntry>(item->get_item());
        if (!entry || !item->get_child()) return;
        const auto parsed = Sql::parse_parameter(entry->text);
        Glib::RefPtr<ParameterEntry> held = entry;
        sigc::connection connection;
        if (part == direction_part) {
            auto* box = dynamic_cast<Gtk::ComboBox*>(item->get_child());
            // Set before the handler is connected, so that showing a row does not write back into
            // it. A direction the list lacks falls back to the first one.
            if (!parsed || !box->set_active_id(parsed->mode)) box->set_active(0);
            connection = box->signal_changed().connect([this, box, held] {
                // Parsed again on each change, because the other cells of the row may have
                // rewritten held->text since this one was bound.
                auto now = parts_of(held->text);
                now.mode = box->get_active_id();
                held->text = Sql::compose_parameter(now);
                declarations_changed();
            });
        } else {
            auto* text = dynamic_cast<Gtk::Entry*>(item->get_child());
            std::string shown;
            if (parsed) shown = part == name_part ? parsed->name : part == type_part ? parsed->type : parsed->value;
            text->set_text(shown);
            connection = text->signal_changed().connect([this, text, held, part] {
                const std::string typed = text->get_text();
                auto parsed_now = Sql::parse_parameter(held->text);
                // While the row is not yet a parameter, a typed name is stored as it stands
                // instead of being composed, so a whole declaration entered in this cell is taken
                // as written. A type or value entered first goes through parts_of and gets the
                // name "unnamed".
                if (!parsed_now && part == name_part) {
                    held->text = typed;
                } else {
                    auto now = parts_of(held->text);
                    if (part == name_part) now.name = typed;
                    else if (part == type_part) now.type = typed;
                    else {
                        now.value = typed;
                        // Clearing the cell means that there is no test value, which
                        // refresh_titles shows as "_", and not that the value is an empty string.
                        now.has_value = !typed.empty();
                    }
                    held->text = Sql::compose_parameter(now);
                }
                // Test values are dropped by save, so changing one is no edit of the routine.
                // Marking it as one would also make can_debug refuse the test run that the value
                // is meant for.
                if (part != value_part) declarations_changed();
            });
        }
        bound_[item->gobj()] = connection;
    });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        const auto found = bound_.find(item->gobj());
        if (found == bound_.end()) return;
        // Has to happen before the cell is bound to another row: a handler still connected would
        // write the new row's text into the old row's entry.
        found->second.disconnect();
        bound_.erase(found);
    });
    auto column = Gtk::ColumnViewColumn::create(title, factory);
    column->set_resizable(true);
    column->set_expand(part == type_part || part == value_part);
    if (part == direction_part) direction_column_ = column;
    view_parameters_->append_column(column);
}

void FunctionGeneralMariaDB::declarations_changed() {
    if (!loading_) make_dirty_and_event();
}

void FunctionGeneralMariaDB::initialize(const IConnectionPtr& connection, const std::string& database,
                                       const std::string& schema, Verdane::AsyncCallback callback) {
    if (connection && connection->get_server()) editor_definition_->intellisense(datahosts_, connection->get_server()->get_uuid(), "");
    // Completes later, on the main loop; the lists below are read from the connection it keeps.
    WorkPage::initialize(connection, database, schema, std::move(callback));
    if (connection) {
        fill_list_store_with_type(directions_, DbMetaType::RoutineDirection, true);
        fill_list_store_with_type(types_, DbMetaType::ColumnType, false);
        loading_ = true;
        fill_combo_with_type(combo_return_type_->gobj(), DbMetaType::ColumnType, true);
        loading_ = false;
    }
    // The direction is a procedure's only.
    if (direction_column_) direction_column_->set_visible(!is_function_);
}

void FunctionGeneralMariaDB::load(const MetaObjectPtr& meta) {
    const auto* function = function_of(meta);
    if (!function) return;
    loading_ = true;
    if (is_function_) {
        const std::string& type = function->get_return_type();
        const auto [name, rest] = split_type(type);
        // A type the list does not know is kept whole in the extras.
        if (!name.empty() && combo_return_type_->set_active_id(name)) {
            entry_return_extra_->set_text(rest);
        } else {
            // The whole type goes into the extras, not just the rest. Saving joins the combo box's
            // id and the extras, so the type comes back unchanged only while the first entry has
            // an empty id.
            combo_return_type_->set_active(0);
            entry_return_extra_->set_text(type);
        }
    }
    std::vector<Glib::RefPtr<ParameterEntry>> rows;
    for (const auto& parameter : *function->get_parameters()) rows.push_back(ParameterEntry::create(parameter));
    // One splice swaps all rows at once, so loading a second routine leaves none of the first
    // one's parameters behind.
    entries_->splice(0, entries_->get_n_items(), rows);
    editor_definition_->set_text(function->get_body());
    loading_ = false;
    refresh_titles();
    dirty_ = false;
}

// Fills the routine as save_with_value does, then cuts the entries down to their declarations, so
// that test values stay out of the statements built from it.
void FunctionGeneralMariaDB::save(const MetaObjectPtr& meta) {
    save_with_value(meta);
    auto* function = function_of(meta);
    if (!function) return;
    // The declarations as written: an unchanged list is the server's own text.
    auto& parameters = *function->get_parameters();
    // An entry that does not parse stays as typed, which leaves the server to judge it.
    for (auto& parameter : parameters)
        if (auto parsed = Sql::parse_parameter(parameter)) parameter = parsed->declaration;
    dirty_ = false;
}

// Writes the page into the routine with the test values still in the entries. Unlike save it
// leaves dirty_ alone, since a test run saves nothing.
void FunctionGeneralMariaDB::save_with_value(const MetaObjectPtr& meta) {
    auto* function = function_of(meta);
    if (!function) return;
    function->set_is_function(is_function_);
    // No separator is put between the two parts: "DECIMAL" and "(10,2)" join directly, while "INT"
    // needs the leading space that split_type left in " unsigned".
    if (is_function_)
        function->set_return_type(StringHelper::strip(std::string(combo_return_type_->get_active_id()) +
                                                      std::string(entry_return_extra_->get_text())));
    // Rows left blank are skipped, so "a INT", "" and "b INT" give two parameters, in row order.
    auto list = std::make_shared<std::vector<std::string>>();
    for (const auto& text : entry_texts())
        if (!StringHelper::strip(text).empty()) list->push_back(StringHelper::strip(text));
    function->set_parameters(list);
    function->set_body(StringHelper::strip(editor_definition_->get_text()));
}

std::vector<std::string> FunctionGeneralMariaDB::entry_texts() const {
    std::vector<std::string> out;
    for (guint i = 0; i < entries_->get_n_items(); ++i) out.push_back(entries_->get_item(i)->text);
    return out;
}

// A blank row is not yet an edit, as save skips it; the page becomes dirty once a part of the
// declaration is typed into it.
void FunctionGeneralMariaDB::append_entry(const std::string& text) {
    entries_->append(ParameterEntry::create(text));
    if (!StringHelper::strip(text).empty()) declarations_changed();
}

// The base class does the move; the page adds the edit notice, because the order of the parameters
// is part of the routine.
void FunctionGeneralMariaDB::rows_move_up() {
    IListActions::rows_move_up();
    declarations_changed();
}

void FunctionGeneralMariaDB::rows_move_down() {
    IListActions::rows_move_down();
    declarations_changed();
}

void FunctionGeneralMariaDB::rows_delete() {
    IListActions::rows_delete();
    declarations_changed();
}

// Shows contents only in the titles of collapsed rows, where they would otherwise be out of sight.
// An open row has a fixed title, so edits made in it need no refresh until it is closed and the
// notify handler calls this.
void FunctionGeneralMariaDB::refresh_titles() {
    if (is_function_) {
        std::string title = _("Return type");
        if (!adw_expander_row_get_expanded(expander_return_type_)) {
            // Joined as in save_with_value, so a collapsed row reads for instance "Return type:
            // VARCHAR(20)"; with both parts empty it reads "void".
            const std::string type = std::string(combo_return_type_->get_active_id()) + entry_return_extra_->get_text().raw();
            title = Glib::ustring::compose(_("%1: "), _("Return type")).raw() + (type.empty() ? "void" : type);
        }
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(expander_return_type_), title.c_str());
    }
    if (adw_expander_row_get_expanded(expander_parameters_)) {
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(expander_parameters_), _("Parameters list"));
        adw_expander_row_set_subtitle(expander_parameters_, "");
        return;
    }
    std::string names, values;
    // Both lists grow in step, so a value stands at the same place as its parameter. With "a INT"
    // tested with 5 and "b INT" without a value, the title ends in "(a INT, b INT)" and the
    // subtitle in "(5, _)".
    for (const auto& text : entry_texts()) {
        const auto parsed = Sql::parse_parameter(text);
        if (!names.empty()) {
            names += ", ";
            values += ", ";
        }
        names += parsed ? parsed->declaration : StringHelper::strip(text);
        values += parsed && parsed->has_value ? parsed->value : "_";
    }
    const std::string title = Glib::ustring::compose(_("%1: "), _("Parameters list")).raw() + "(" + names + ")";
    const std::string subtitle = Glib::ustring::compose(_("%1: "), _("Test value list")).raw() + "(" + values + ")";
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(expander_parameters_), title.c_str());
    adw_expander_row_set_subtitle(expander_parameters_, subtitle.c_str());
}

// ---------------------------------------------------------------------------------------------
// Advanced page

FunctionAdvancedMariaDB::FunctionAdvancedMariaDB() {
    set_margin(10);
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_vexpand(true);
    GtkWidget* group = adw_preferences_group_new();
    scroll->set_child(*Glib::wrap(group));
    append(*scroll);
    definer_ = Gtk::make_managed<PageRows::NameChoice>(_("Definer"));
    combo_security_ = combo(_("SQL security"));
    combo_nature_ = combo(_("Nature of data access"));
    switch_deterministic_ = Gtk::make_managed<Gtk::Switch>();
    switch_deterministic_->set_valign(Gtk::Align::CENTER);
    Helpers::name_widget(GTK_WIDGET(switch_deterministic_->gobj()), _("Deterministic"));
    text_comment_ = Gtk::make_managed<Gtk::Entry>();
    text_comment_->set_valign(Gtk::Align::CENTER);
    text_comment_->set_hexpand(true);
    Helpers::name_widget(GTK_WIDGET(text_comment_->gobj()), _("Comment"));
    check_language_ = Gtk::make_managed<Gtk::CheckButton>();
    Helpers::name_widget(GTK_WIDGET(check_language_->gobj()), _("Language"));
    // A combo box leaves its own button nameless.
    Helpers::name_inner_buttons(GTK_WIDGET(combo_security_->gobj()), _("SQL security"));
    Helpers::name_inner_buttons(GTK_WIDGET(combo_nature_->gobj()), _("Nature of data access"));
    add_row(group, _("Definer"), definer_);
    add_row(group, _("SQL security"), combo_security_);
    add_row(group, _("Nature of data access"), combo_nature_);
    add_row(group, _("Deterministic"), switch_deterministic_);
    add_row(group, _("Comment"), text_comment_);
    add_row(group, _("Language"), nullptr, check_language_);
    // One lambda serves all the controls. loading_ covers the changes made by load and by filling
    // the two combo boxes, which finish before it is reset.
    const auto edited = [this] {
        if (!loading_) make_dirty_and_event();
    };
    for (auto* box : {combo_security_, combo_nature_}) box->signal_changed().connect(edited);
    // The account list fills in over several frames, after initialize has already reset loading_,
    // so its own filling state has to be asked as well.
    definer_->signal_changed().connect([this, edited] {
        if (!definer_->get_filling()) edited();
    });
    text_comment_->signal_changed().connect(edited);
    switch_deterministic_->property_active().signal_changed().connect(edited);
    check_language_->property_active().signal_changed().connect(edited);
}

// Lets the weak pointer given to fill_names_async expire, so that a user list arriving late can be
// recognized as having no page to go to.
FunctionAdvancedMariaDB::~FunctionAdvancedMariaDB() { alive_.reset(); }

void FunctionAdvancedMariaDB::initialize(const IConnectionPtr& connection, const std::string& database,
                                        const std::string& schema, Verdane::AsyncCallback callback) {
    // No callback is passed here: the page counts as ready only once the definer list is filled,
    // and the callback is called from there.
    WorkPage::initialize(connection, database, schema, nullptr);
    if (!connection) return;
    loading_ = true;
    fill_combo_with_type(combo_nature_->gobj(), DbMetaType::RoutineDataAccess, true);
    fill_combo_with_type(combo_security_->gobj(), DbMetaType::ViewSecurity, true);
    loading_ = false;
    auto statement = connection->statement();
    int column = 0;
    const std::string users = statement ? statement->show_users(database, schema, column) : std::string();
    std::weak_ptr<int> alive = alive_;
    PageRows::fill_names_async(
        *this, *definer_, users, static_cast<unsigned>(column), alive,
        [this, callback](const Verdane::AsyncResultPtr& result) {
            dirty_ = false;
            if (callback) callback(result);
        },
        true, true); // an empty entry first; thousands of accounts go in a slice a frame
}

void FunctionAdvancedMariaDB::load(const MetaObjectPtr& meta) {
    const auto* function = function_of(meta);
    if (!function) return;
    const auto& attributes = *function->get_attributes();
    // Returns a pointer and not a text, so that a missing key can be told from an empty value; for
    // LANGUAGE below, the presence of the key is all that counts.
    const auto value = [&attributes](const char* key) -> const std::string* {
        const auto found = attributes.find(key);
        return found != attributes.end() ? &found->second : nullptr;
    };
    loading_ = true;
    if (const auto* definer = value("DEFINER"); definer && !definer->empty()) {
        // An account this user cannot list is still the routine's definer.
        if (!definer_->set_active_id(*definer)) {
            // Appending the account makes it selectable, so that save writes the same definer
            // back. Without this the choice would not match the routine, and save would change or
            // drop its definer.
            definer_->append_name(*definer);
            definer_->set_active_id(*definer);
        }
    }
    if (const auto* security = value("SQL SECURITY")) combo_security_->set_active_id(*security);
    if (const auto* nature = value("DATA_ACCESS")) combo_nature_->set_active_id(*nature);
    if (const auto* deterministic = value("DETERMINISTIC")) switch_deterministic_->set_active(*deterministic == "YES");
    if (const auto* comment = value("COMMENT")) text_comment_->set_text(*comment);
    check_language_->set_active(value("LANGUAGE") != nullptr);
    loading_ = false;
    dirty_ = false;
}

// Meant for a routine that already holds the loaded attributes: it changes only the six keys shown
// on this page and leaves the others as they are. edited_routine skips the call when the page was
// not touched.
void FunctionAdvancedMariaDB::save(const MetaObjectPtr& meta) {
    auto* function = function_of(meta);
    if (!function) return;
    auto& attributes = *function->get_attributes();
    // Each characteristic as shown: an empty choice or text leaves it to the server's default.
    const auto put = [&attributes](const char* key, const std::string& value) {
        // Erasing, instead of storing an empty text, also removes a value that came with the
        // loaded routine: a cleared comment takes COMMENT out of the map.
        if (value.empty()) attributes.erase(key);
        else attributes[key] = value;
    };
    put("DEFINER", definer_->get_active_id());
    put("SQL SECURITY", combo_security_->get_active_id());
    put("DATA_ACCESS", combo_nature_->get_active_id());
    // A switch has no undecided state, so this key is written on each save, as NO even where the
    // loaded routine had none.
    attributes["DETERMINISTIC"] = switch_deterministic_->get_active() ? "YES" : "NO";
    put("COMMENT", text_comment_->get_text());
    put("LANGUAGE", check_language_->get_active() ? "SQL" : "");
    dirty_ = false;
}

} // namespace Tavrin::Objects::Routine
