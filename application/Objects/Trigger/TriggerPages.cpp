/*
 * Edits a trigger through two pages, one with its definer, table, time, event and order, the other
 * with its body, and builds the switch rows for a table's columns. The pages share one pattern:
 * initialize prepares the widgets for a connection, load copies a MetaTrigger into them, and save
 * copies them back into the object without running any SQL. Both load and save end by clearing
 * dirty_, which the widgets' change handlers are there to set. The name lists and the column rows
 * come from queries that finish later, so their callbacks mark when the widgets are ready.
 */
#include "application/Objects/Trigger/TriggerPages.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Objects/PageRows.hpp"
#include "Providers/Contract/ServerSetting.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "core/Contracts/Database/DbMetaType.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/Sql/ColumnList.hpp"
#include "core/Helpers/StringHelper.hpp"
#include "core/Model/MetaTrigger.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/image.h>
#include <gtkmm/switch.h>

#include <algorithm>

namespace Tavrin::Objects::Trigger {

using Verdane::Contracts::Database::DbMetaType;
using Verdane::MetaModel::MetaTrigger;
using PageRows::add_row;
using PageRows::combo;

// ---------------------------------------------------------------------------------------------
// General page

TriggerGeneralMariaDB::TriggerGeneralMariaDB() {
    set_margin(10);
    GtkWidget* group = adw_preferences_group_new();
    append(*Glib::wrap(group));
    combo_definer_ = Gtk::make_managed<PageRows::NameChoice>(_("Definer"));
    combo_table_ = Gtk::make_managed<PageRows::NameChoice>(_("Table name"));
    combo_time_ = combo(_("Fire time"));
    combo_event_ = combo(_("On event"));
    combo_order_ = combo(_("Order"));
    combo_trigger_ = Gtk::make_managed<PageRows::NameChoice>(_("Trigger name"));
    GtkWidget* definer = add_row(group, _("Definer"), combo_definer_);
    adw_action_row_set_icon_name(ADW_ACTION_ROW(definer), "avatar-default-symbolic");
    add_row(group, _("Table name"), combo_table_);
    add_row(group, _("Fire time"), combo_time_);
    add_row(group, _("On event"), combo_event_);
    add_row(group, _("Order"), combo_order_);
    // The row is kept as a member because it is shown and hidden later; it starts hidden, as no
    // order is chosen yet.
    row_trigger_ = Glib::wrap(add_row(group, _("Trigger name"), combo_trigger_));
    row_trigger_->set_visible(false);
    for (auto* box : {combo_time_, combo_event_, combo_order_})
        box->signal_changed().connect([this] { make_dirty_and_event(); });
    for (auto* choice : {combo_definer_, combo_table_, combo_trigger_}) choice->signal_changed().connect([this] { make_dirty_and_event(); });
    // The other trigger's name matters only relative to an order, so its row shows while the
    // chosen order has a non-empty id.
    combo_order_->signal_changed().connect(
        [this] { row_trigger_->set_visible(!std::string(combo_order_->get_active_id()).empty()); });
}

// Lets go of the token whose weak copies went to the name fills, before the members and the base
// class are destroyed.
TriggerGeneralMariaDB::~TriggerGeneralMariaDB() { alive_.reset(); }

// Fills the three fixed lists at once and the three name lists by chained queries. The base class
// gets no callback, since the work is done only after the last list; the callback is called there.
// Without a connection the method stops early: no list is filled and the callback is not called.
void TriggerGeneralMariaDB::initialize(const IConnectionPtr& connection, const std::string& database,
                                       const std::string& schema, Verdane::AsyncCallback callback) {
    WorkPage::initialize(connection, database, schema, nullptr);
    if (!connection) return;
    fill_combo_with_type(combo_order_->gobj(), DbMetaType::TriggerOrder, true);
    fill_combo_with_type(combo_time_->gobj(), DbMetaType::TriggerFireTime, false);
    fill_combo_with_type(combo_event_->gobj(), DbMetaType::TriggerFireEvent, false);
    auto statement = connection->statement();
    // Each show_ call also sets its integer, the result column handed on to the fill below.
    // Without a statement the SQL stays empty and the column 0.
    int users = 0, tables = 0, triggers = 0;
    const std::string users_sql = statement ? statement->show_users(database, schema, users) : "";
    const std::string tables_sql = statement ? statement->show_tables(database, schema, tables) : "";
    const std::string triggers_sql = statement ? statement->show_triggers(database, schema, triggers) : "";
    std::weak_ptr<int> alive = alive_;
    // One after the other, as each list arrives.
    PageRows::fill_names_async(*this, *combo_definer_, users_sql, static_cast<unsigned>(users), alive, [=, this](const auto&) {
        // The inner steps run after initialize has returned, so the SQL texts and column numbers
        // are captured by value.
        PageRows::fill_names_async(*this, *combo_table_, tables_sql, static_cast<unsigned>(tables), alive, [=, this](const auto&) {
            PageRows::fill_names_async(
                *this, *combo_trigger_, triggers_sql, static_cast<unsigned>(triggers), alive,
                [=, this](const Verdane::AsyncResultPtr& result) {
                    // A new trigger starts as the first time and event, with no order.
                    combo_order_->set_active(0);
                    // These selections overwrite whatever the lists show, so load belongs after
                    // the callback; a trigger loaded earlier would lose its time, event and order
                    // here. They also fire the change handlers, which is why dirty_ is cleared
                    // after them.
                    combo_time_->set_active(0);
                    combo_event_->set_active(0);
                    dirty_ = false;
                    if (callback) callback(result);
                });
        });
    }, true, true); // an empty entry first; thousands of accounts go in a slice a frame
}

void TriggerGeneralMariaDB::load(const MetaObjectPtr& meta) {
    // An empty pointer or an object of another type leaves the widgets and dirty_ as they are.
    const auto* trigger = dynamic_cast<const MetaTrigger*>(meta.get());
    if (!trigger) return;
    combo_definer_->set_active_id(trigger->get_definer());
    combo_table_->set_active_id(trigger->get_target());
    combo_time_->set_active_id(trigger->get_timing());
    combo_event_->set_active_id(trigger->get_event());
    combo_order_->set_active_id(trigger->get_order());
    combo_trigger_->set_active_id(trigger->get_trigger());
    dirty_ = false;
}

void TriggerGeneralMariaDB::save(const MetaObjectPtr& meta) {
    auto* trigger = dynamic_cast<MetaTrigger*>(meta.get());
    if (!trigger) return;
    trigger->set_definer(combo_definer_->get_active_id());
    trigger->set_target(combo_table_->get_active_id());
    trigger->set_timing(combo_time_->get_active_id());
    trigger->set_event(combo_event_->get_active_id());
    trigger->set_order(combo_order_->get_active_id());
    // Reads the order just stored, so set_order must come first. If a name was picked and the
    // order then cleared, the hidden row may still hold that name; an empty one is saved instead.
    trigger->set_trigger(trigger->get_order().empty() ? std::string() : combo_trigger_->get_active_id());
    dirty_ = false;
}

// ---------------------------------------------------------------------------------------------
// Definition page

TriggerDefinition::TriggerDefinition(const EditorSettingPtr& editor, Tavrin::IntelliSense::DataHostManager* datahosts)
    : datahosts_(datahosts) {
    editor_definition_ = build_editor_page(*this, "/app/ui/Objects/Trigger/definition.ui", "editor_definition");
    if (editor) editor_definition_->initialize(editor);
    Helpers::name_widget(GTK_WIDGET(editor_definition_->get_editor()), _("Trigger body"));
    editor_definition_->signal_changed().connect([this] { make_dirty_and_event(); });
}

void TriggerDefinition::initialize(const IConnectionPtr& connection, const std::string& database,
                                   const std::string& schema, Verdane::AsyncCallback callback) {
    // Completion is set up under the server's uuid, so it is skipped when there is no connection
    // or server.
    if (connection && connection->get_server()) editor_definition_->intellisense(datahosts_, connection->get_server()->get_uuid(), "");
    WorkPage::initialize(connection, database, schema, std::move(callback));
}

void TriggerDefinition::load(const MetaObjectPtr& meta) {
    const auto* trigger = dynamic_cast<const MetaTrigger*>(meta.get());
    if (!trigger) return;
    editor_definition_->set_text(trigger->get_body());
    // Cleared last, because set_text can fire the editor's change signal.
    dirty_ = false;
}

void TriggerDefinition::save(const MetaObjectPtr& meta) {
    auto* trigger = dynamic_cast<MetaTrigger*>(meta.get());
    if (!trigger) return;
    // Only the stored body is stripped; the editor keeps the text as typed.
    trigger->set_body(Verdane::Helpers::StringHelper::strip(editor_definition_->get_text()));
    dirty_ = false;
}

// ---------------------------------------------------------------------------------------------
// Column switches

bool IMixinTrigger::lists_name(const std::string& names, const std::string& name) {
    // Whole names: "user_id" does not list "id", "`a,b`" is one name.
    const auto listed = Verdane::Foundation::Sql::column_names(names);
    // The match is exact, with no case folding here; an empty list matches nothing.
    return std::find(listed.begin(), listed.end(), name) != listed.end();
}

// Queries the table's structure and replaces the expander's rows with one switch row per column.
// The expander's widget name holds the list of chosen columns and decides which switches start on.
// The caller's vector records the rows so that the next run can remove them; it is held by address
// and must outlive the query. Without a statement nothing happens and the callback is not called.
void IMixinTrigger::build_expander_widgets_async(AdwExpanderRow* expander, std::vector<GtkWidget*>& widgets,
                                                 const WorkPage::IConnectionPtr& connection, const std::string& database,
                                                 const std::string& schema, const std::string& table,
                                                 std::function<void(GtkWidget* row)> toggled,
                                                 Verdane::AsyncCallback callback) {
    auto statement = connection ? connection->statement() : nullptr;
    if (!statement) return;
    int column = 0;
    const std::string sql = statement->show_structure(database, schema, table, column);
    // This reference keeps the expander alive until the query has ended.
    auto* held = ADW_EXPANDER_ROW(g_object_ref(expander));
    auto* list = &widgets;
    connection->execute_as_model_async(sql, [connection, held, list, column, toggled,
                                             callback](const Verdane::AsyncResultPtr& result) {
        try {
            // If this throws, the removals below are not reached, so the previous rows stay in
            // place.
            auto model = connection->execute_as_model_finish(result);
            for (GtkWidget* row : *list) adw_expander_row_remove(held, row);
            list->clear();
            // Read when the result arrives, not when the query starts. With the name "id,price",
            // the switches of id and price start on and that of user_id stays off.
            const std::string listed = gtk_widget_get_name(GTK_WIDGET(held));
            for (guint r = 0; model && r < model->get_n_items(); ++r) {
                const auto value = model->get_value_at(static_cast<unsigned>(column), r);
                const std::string name = value ? value->to_string() : std::string();
                if (name.empty()) continue;
                GtkWidget* row = adw_action_row_new();
                // The column name is also the row's widget name, so toggled can tell from the row
                // which column changed.
                gtk_widget_set_name(row, name.c_str());
                adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), name.c_str());
                // A column name is plain text; one such as "a&b" must not be parsed as markup.
                adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
                adw_action_row_set_icon_name(ADW_ACTION_ROW(row), "media-playlist-shuffle-symbolic");
                auto* on = Gtk::make_managed<Gtk::Switch>();
                on->set_valign(Gtk::Align::CENTER);
                // Set before the handler is connected, so the starting state does not call
                // toggled.
                on->set_active(lists_name(listed, name));
                Helpers::name_widget(GTK_WIDGET(on->gobj()), name.c_str());
                adw_action_row_add_suffix(ADW_ACTION_ROW(row), GTK_WIDGET(on->gobj()));
                adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), GTK_WIDGET(on->gobj()));
                on->property_active().signal_changed().connect([toggled, row] {
                    if (toggled) toggled(row);
                });
                adw_expander_row_add_row(held, row);
                list->push_back(row);
            }
        } catch (const std::exception& e) {
            Dialogs::MessageBox::error(Glib::wrap(GTK_WIDGET(held)), e.what());
        }
        // Placed after the try block so that success and failure both release the reference and
        // then reach the callback.
        g_object_unref(held);
        if (callback) callback(result);
    });
}

void IMixinTrigger::build_expander_widgets_finish(const Verdane::AsyncResultPtr& result) {
    // The rows are already built by now, so the model is read from the result and dropped.
    if (result) result->value<Verdane::Contracts::Database::IConnection::TableModelPtr>();
}

} // namespace Tavrin::Objects::Trigger
