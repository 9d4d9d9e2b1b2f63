/*
 * Builds the import wizard page that picks a destination table and maps file columns to its
 * columns. A choice flows one way: database loads schemas, schema loads tables, and table loads
 * columns, each read on the wizard's session and finished in a callback that fills the next list.
 * Loaded columns produce a suggested mapping, which the user edits row by row. Three shared values
 * tie this together: a count of pending reads, a generation number that drops outdated answers,
 * and a flag that mutes selection handlers while lists are refilled. After a change, the page
 * works out whether it is complete or which reason to show. On completion the mapping is stored as
 * attributes on the table's columns, and the other choices go into the wizard's options.
 */
#include "application/Assistants/Import/ImportAssistant.hpp"
#include "application/Assistants/Import/ImportPages.hpp"

#include "application/Dialogs/DialogSupport.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Model/MetaTable.hpp"
#include "services/Helpers/DataHelper.hpp"
#include "services/Tools/ExportRunHost.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/columnview.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/noselection.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/switch.h>

#include <algorithm>
#include <iterator>
#include <set>

namespace Tavrin::Assistants::Import {

namespace {

// The id is the value written to the ACTION option and compared in code, while the label is only
// shown to the user. Keep the ids untranslated.
struct Action {
    const char* id;
    const char* label;
};
// The drop-down is filled from this array in the same order, so a selected index is also an index
// here. N_ only marks a label for translation; the constructor translates it when it builds the
// list.
const Action actions[] = {
    {"append", N_("Append: add records to the destination table")},
    {"update", N_("Update: update records in the table where matching from source")},
    {"merge", N_("Merge: update if records exist in the table, or append them")},
    {"delete", N_("Delete: delete records in table where matching from source")},
    {"replace", N_("Replace: delete all records in destination table, then append all records")},
};

std::string trimmed(const std::string& text) {
    // Text made only of whitespace has no first character to keep and gives an empty string. For "
    // id\t", begin is 1 and the last kept position is 2, so two characters are taken: "id".
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

std::vector<std::string> texts(const Glib::RefPtr<Gtk::StringList>& list) {
    std::vector<std::string> out;
    for (guint i = 0; i < list->get_n_items(); ++i) out.push_back(list->get_string(i));
    return out;
}

// Selects `name` as the user does; false when the list does not hold it.
bool choose(Gtk::DropDown& drop, const Glib::RefPtr<Gtk::StringList>& list, const std::string& name) {
    // Changing the selection outside fill() runs the drop-down's own handler, so a choice made
    // through here reloads the dependent lists just as a click would. With equal names the first
    // one is picked.
    const auto names = texts(list);
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) return false;
    drop.set_selected(static_cast<guint>(it - names.begin()));
    return true;
}

// A labelled drop-down in a column of the target row.
Gtk::DropDown* target_choice(Gtk::Box& row, const char* title, const Glib::RefPtr<Gtk::StringList>& list) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
    box->set_hexpand(true);
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    label->set_halign(Gtk::Align::START);
    box->append(*label);
    auto* drop = Gtk::make_managed<Gtk::DropDown>(list);
    drop->set_hexpand(true);
    drop->set_enable_search(true);
    Helpers::name_widget(GTK_WIDGET(drop->gobj()), title);
    Helpers::make_drop_down_searchable(drop->gobj(), title);
    box->append(*drop);
    row.append(*box);
    return drop;
}

Gtk::Switch* switch_row(GtkWidget* group, const char* title) {
    auto* row = ADW_ACTION_ROW(adw_action_row_new());
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
    auto* toggle = Gtk::make_managed<Gtk::Switch>();
    toggle->set_valign(Gtk::Align::CENTER);
    Helpers::name_widget(GTK_WIDGET(toggle->gobj()), title);
    adw_action_row_add_suffix(row, GTK_WIDGET(toggle->gobj()));
    // Makes a click anywhere on the row flip the switch, not only a click on the switch itself.
    adw_action_row_set_activatable_widget(row, GTK_WIDGET(toggle->gobj()));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), GTK_WIDGET(row));
    return toggle;
}

} // namespace

// The new object's initial reference is handed to the RefPtr without taking another, so the row is
// freed when its last holder lets go. The source name is kept exactly as given, surrounding blanks
// included.
Glib::RefPtr<ColumnMapping> ColumnMapping::create(const std::string& source) {
    auto row = Glib::make_refptr_for_instance(new ColumnMapping());
    row->source = source;
    return row;
}

// The target combo of a mapping row: it writes its row's target when the user picks one.
class ColumnsPage::TargetCell : public Gtk::DropDown {
public:
    TargetCell(ColumnsPage& page) : Gtk::DropDown(page.targets_), page_(page) {
        set_hexpand(true);
        property_selected().signal_changed().connect([this] {
            // Three cases must not write to the row: bind() is showing an existing target, the
            // cell has no row because it is being recycled, or the page is replacing the shared
            // target list, which moves selections by itself.
            if (binding_ || !row_ || page_.filling_) return;
            const guint at = get_selected();
            // Position 0 is the "(not imported)" entry, whose name is the empty string. GTK's
            // "nothing selected" position lies beyond the list and also ends up as an empty
            // target.
            row_->target = at < page_.target_names_.size() ? page_.target_names_[at] : std::string();
            page_.update_state();
        });
    }
    // Shows a row's stored target in a cell that may have served another row before. The flag is
    // raised before the row is swapped and lowered last, so that set_selected() cannot write back.
    // A target missing from the current table shows as position 0, but the row's own value stays
    // untouched.
    void bind(const Glib::RefPtr<ColumnMapping>& row) {
        binding_ = true;
        row_ = row;
        const auto& names = page_.target_names_;
        const auto it = std::find(names.begin(), names.end(), row->target);
        set_selected(it == names.end() ? 0 : static_cast<guint>(it - names.begin()));
        gchar* name = g_strdup_printf(_("Target column for %s"), row->source.c_str());
        Helpers::name_widget(GTK_WIDGET(gobj()), name);
        Helpers::name_inner_buttons(GTK_WIDGET(gobj()), name);
        g_free(name);
        binding_ = false;
    }
    // Dropping the row keeps a later selection change in the recycled cell from altering a row it
    // no longer shows.
    void unbind() { row_.reset(); }

private:
    ColumnsPage& page_;
    Glib::RefPtr<ColumnMapping> row_;
    bool binding_ = false;
};

ColumnsPage::ColumnsPage(ImportAssistant& assistant) : BasePage(assistant), wizard_(assistant) {
    title_ = _("Mapping columns");
    set_margin_top(6);
    databases_ = Gtk::StringList::create(std::vector<Glib::ustring>{});
    schemas_ = Gtk::StringList::create(std::vector<Glib::ustring>{});
    tables_ = Gtk::StringList::create(std::vector<Glib::ustring>{});
    targets_ = Gtk::StringList::create(std::vector<Glib::ustring>{_("(not imported)")});
    // Parallel to targets_: entry i here is the real column name behind label i there. The two
    // must be changed together, because cells turn a selected position into a name through this
    // vector.
    target_names_ = {""};
    mapping_ = Gio::ListStore<ColumnMapping>::create();

    auto* choices = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    database_ = target_choice(*choices, _("Database"), databases_);
    schema_ = target_choice(*choices, _("Schema"), schemas_);
    table_ = target_choice(*choices, _("Table"), tables_);
    append(*choices);
    // Each of the three handlers starts only its own level of loading. The levels below follow
    // from the load callbacks, since fill() keeps these handlers quiet.
    database_->property_selected().signal_changed().connect([this] {
        if (!filling_) load_schemas();
    });
    schema_->property_selected().signal_changed().connect([this] {
        if (!filling_) load_tables();
    });
    table_->property_selected().signal_changed().connect([this] {
        if (!filling_) load_table();
    });

    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_xalign(0);
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        item->set_child(*label);
    });
    factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto row = std::dynamic_pointer_cast<ColumnMapping>(item->get_item());
        if (auto* label = dynamic_cast<Gtk::Label*>(item->get_child()); label && row) label->set_text(row->source);
    });
    auto targets = Gtk::SignalListItemFactory::create();
    targets->signal_setup().connect(
        [this](const Glib::RefPtr<Gtk::ListItem>& item) { item->set_child(*Gtk::make_managed<TargetCell>(*this)); });
    targets->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto row = std::dynamic_pointer_cast<ColumnMapping>(item->get_item());
        if (auto* cell = dynamic_cast<TargetCell*>(item->get_child()); cell && row) cell->bind(row);
    });
    targets->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (auto* cell = dynamic_cast<TargetCell*>(item->get_child())) cell->unbind();
    });
    auto* view = Gtk::make_managed<Gtk::ColumnView>(Gtk::NoSelection::create(mapping_));
    view->set_show_column_separators(true);
    view->set_show_row_separators(true);
    view->add_css_class("list");
    auto source_column = Gtk::ColumnViewColumn::create(_("Source column"), factory);
    source_column->set_expand(true);
    source_column->set_resizable(true);
    view->append_column(source_column);
    auto target_column = Gtk::ColumnViewColumn::create(_("Target column"), targets);
    target_column->set_expand(true);
    target_column->set_resizable(true);
    view->append_column(target_column);
    Helpers::name_widget(GTK_WIDGET(view->gobj()), _("Mapping columns"));
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_has_frame(true);
    scroll->set_vexpand(true);
    scroll->set_min_content_height(200);
    scroll->set_child(*view);
    append(*scroll);

    status_ = Gtk::make_managed<Gtk::Label>();
    status_->set_halign(Gtk::Align::START);
    status_->set_wrap(true);
    status_->set_selectable(true);
    append(*status_);

    auto* group = GTK_WIDGET(adw_preferences_group_new());
    auto* row = ADW_ACTION_ROW(adw_action_row_new());
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), _("Import action"));
    std::vector<Glib::ustring> labels;
    // Translated here, at run time, in array order, so that get_action() can go from position back
    // to id.
    for (const auto& a : actions) labels.push_back(_(a.label));
    action_ = Gtk::make_managed<Gtk::DropDown>(labels);
    action_->set_valign(Gtk::Align::CENTER);
    action_->set_selected(0);
    Helpers::name_widget(GTK_WIDGET(action_->gobj()), _("Import action"));
    Helpers::name_inner_buttons(GTK_WIDGET(action_->gobj()), _("Import action"));
    action_->property_selected().signal_changed().connect([this] { update_state(); });
    adw_action_row_add_suffix(row, GTK_WIDGET(action_->gobj()));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), GTK_WIDGET(row));
    inconvertible_ = switch_row(group, _("Insert inconvertible values as null"));
    continue_ = switch_row(group, _("Continue on error"));
    append(*Glib::wrap(group));

    // Comes last because the load callbacks use the drop-downs, the status label and the action
    // list created above.
    load_databases();
}

ColumnsPage::~ColumnsPage() = default;

// The list must be the one the drop-down shows. With no selection the position is
// GTK_INVALID_LIST_POSITION, larger than any index, and the result is an empty string.
std::string ColumnsPage::selected(const Gtk::DropDown& drop, const Glib::RefPtr<Gtk::StringList>& list) const {
    const guint at = drop.get_selected();
    return at < list->get_n_items() ? std::string(list->get_string(at)) : std::string();
}

// Replaces a list's contents and selects the preset, or the first entry when the preset is absent,
// or nothing when there are no names. With {"a", "b", "c"} and preset "b" position 1 is selected;
// with preset "x" it is 0. The handlers stay muted throughout, so the caller must start the next
// load itself.
void ColumnsPage::fill(Gtk::DropDown& drop, const Glib::RefPtr<Gtk::StringList>& list,
                       const std::vector<std::string>& names, const std::string& preset) {
    filling_ = true;
    std::vector<Glib::ustring> items(names.begin(), names.end());
    list->splice(0, list->get_n_items(), items);
    const auto it = std::find(names.begin(), names.end(), preset);
    drop.set_selected(names.empty() ? GTK_INVALID_LIST_POSITION
                                    : it == names.end() ? 0u : static_cast<guint>(it - names.begin()));
    filling_ = false;
}

// Counts a pending read, then hands over the session once the wizard has one. Without a session
// the count is taken back here and the error is shown. With one, the work must lower loading_
// itself when its result arrives, or the page would stay in its loading state.
void ColumnsPage::on_session(std::function<void(const SessionAssistant::IConnectionPtr&)> work) {
    ++loading_;
    std::weak_ptr<int> alive = alive_;
    wizard_.with_session([this, alive, work = std::move(work)](const SessionAssistant::IConnectionPtr& session,
                                                              const std::string& error) {
        // The weak pointer expires with the page, so this test has to come before the first use of
        // a member. The same test opens the other asynchronous callbacks.
        if (alive.expired()) return;
        if (session) return work(session);
        --loading_;
        status_->set_text(error);
        update_state();
    });
}

void ColumnsPage::load_databases() {
    std::weak_ptr<int> alive = alive_;
    on_session([this, alive](const SessionAssistant::IConnectionPtr& session) {
        Helpers::DataHelper::list_databases_async(session, [this, alive](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            --loading_;
            if (result->failed()) {
                status_->set_text(Dialogs::format_text(_("Execute SQL failed: %s"), Tools::error_text(result->error())));
                return;
            }
            // The listing gives pairs of database and schema; only the database half is needed, as
            // schemas are read separately for the selected database.
            std::vector<std::string> names;
            for (const auto& [database, schema] : Helpers::DataHelper::list_databases_finish(result))
                names.push_back(database);
            fill(*database_, databases_, names, option(assistant_.get_options(), "DATABASE"));
            // Called directly because fill() suppressed the selection handler that would otherwise
            // do it.
            load_schemas();
        });
    });
}

// Common path for the schema, table and column reads: get a session, run the read, then pass the
// names to done. The read functions passed in capture copies of the names or the table object, not
// the page, so they do not depend on choices that change meanwhile. The page is touched only in
// the completion callback.
void ColumnsPage::read_names(std::function<std::vector<std::string>(const SessionAssistant::IConnectionPtr&)> read,
                             const char* failed, std::function<void(std::vector<std::string>)> done) {
    // Taken before the session is requested, so a choice made while waiting for it also outdates
    // this read. Callers raise generation_ first. If one choice starts a read at 4 and the next
    // raises the number to 5, the answer carrying 4 is dropped when it arrives.
    const unsigned generation = generation_;
    std::weak_ptr<int> alive = alive_;
    on_session([this, alive, generation, read = std::move(read), failed,
                done = std::move(done)](const SessionAssistant::IConnectionPtr& session) {
        Verdane::Async::run<std::vector<std::string>>(
            session, [session, read] { return read(session); },
            [this, alive, generation, failed, done](const Verdane::AsyncResultPtr& result) {
                if (alive.expired()) return;
                // Lowered before the generation test, because an outdated read was counted too and
                // must be taken off the count.
                --loading_;
                if (generation != generation_) return; // a newer choice
                if (result->failed()) {
                    status_->set_text(Dialogs::format_text(failed, Tools::error_text(result->error())));
                    update_state();
                    return;
                }
                done(result->value<std::vector<std::string>>());
            });
    });
}

void ColumnsPage::load_schemas() {
    const std::string database = selected(*database_, databases_);
    // Raising the generation and clearing table_loaded_ together drops answers still on their way
    // and keeps the page incomplete until a table has been loaded again.
    ++generation_;
    table_loaded_ = false;
    update_state();
    if (database.empty()) return;
    read_names([database](const SessionAssistant::IConnectionPtr& session) {
        return Helpers::DataHelper::list_schemas(session, database);
    }, _("Execute SQL failed: %s"), [this](std::vector<std::string> names) {
        // A database that reports no schemas still gets one blank entry, so the chain goes on to
        // the tables. load_tables() then uses the database name as the schema: "shop" with a blank
        // schema is read as schema "shop" in "shop".
        if (names.empty()) names.push_back("");
        fill(*schema_, schemas_, names, option(assistant_.get_options(), "SCHEMA"));
        load_tables();
    });
}

// Reads the tables of the selected schema and goes on to load the preselected one. An empty result
// still reaches load_table(), which then finds no name and stops.
void ColumnsPage::load_tables() {
    const std::string database = selected(*database_, databases_);
    const std::string schema = selected(*schema_, schemas_);
    ++generation_;
    table_loaded_ = false;
    update_state();
    read_names([database, schema](const SessionAssistant::IConnectionPtr& session) {
        auto meta = std::make_shared<Verdane::MetaModel::MetaSchema>(database, schema.empty() ? database : schema);
        session->adapter()->fill_meta_schema(meta, false);
        std::vector<std::string> names;
        for (const auto& t : *meta->get_tables()) names.push_back(t->get_name());
        return names;
    }, _("Execute SQL failed: %s"), [this](std::vector<std::string> names) {
        fill(*table_, tables_, names, option(assistant_.get_options(), "TABLENAME"));
        load_table();
    });
}

void ColumnsPage::load_table() {
    const std::string database = selected(*database_, databases_);
    const std::string schema = selected(*schema_, schemas_);
    const std::string name = selected(*table_, tables_);
    ++generation_;
    table_loaded_ = false;
    // The table object follows every choice, its database included.
    auto table = std::make_shared<Verdane::MetaModel::MetaTable>(database, schema.empty() ? database : schema, name);
    // The wizard and the read below share this one object, so the columns filled in by the read
    // are the ones update_state() and completion() later see through the wizard.
    wizard_.set_table(table);
    update_state();
    // With no table selected there is nothing to read. table_loaded_ stays false, which keeps the
    // page from completing.
    if (name.empty()) return;
    read_names([table](const SessionAssistant::IConnectionPtr& session) {
        session->adapter()->fill_meta_table(table, true);
        std::vector<std::string> columns;
        for (const auto& column : *table->get_columns()) columns.push_back(column->get_name());
        return columns;
    }, _("load table columns failed: %s"), [this](std::vector<std::string> columns) {
        fill_targets(columns);
        // Set only after the targets are filled. The flag tells the rest of the page that the
        // table's column list has been read and may be used.
        table_loaded_ = true;
        update_state();
    });
}

// Offers the table's columns as targets and suggests a mapping in two passes, overwriting earlier
// choices. For file columns id, label, city and table columns id, name, city, the first pass
// matches id and city by name, and the second gives label the still free name at position 1. Had
// another file column already taken name, label would stay unmapped.
void ColumnsPage::fill_targets(const std::vector<std::string>& columns) {
    filling_ = true;
    target_names_ = {""};
    target_names_.insert(target_names_.end(), columns.begin(), columns.end());
    std::vector<Glib::ustring> labels{_("(not imported)")};
    labels.insert(labels.end(), columns.begin(), columns.end());
    targets_->splice(0, targets_->get_n_items(), labels);
    // A file column goes to the table column of its name, else to the column at its place when no
    // other file column took that one.
    std::set<std::string> taken;
    const guint n = mapping_->get_n_items();
    std::vector<bool> matched(n, false);
    for (guint i = 0; i < n; ++i) {
        auto row = mapping_->get_item(i);
        // Blanks around the name are ignored for matching only; the row keeps its original source
        // text. The comparison is case-sensitive.
        const std::string source = trimmed(row->source);
        row->target.clear();
        // The taken test lets a target be suggested once: with two file columns named id, the
        // second is left to the matching by position.
        if (std::find(columns.begin(), columns.end(), source) != columns.end() && !taken.count(source)) {
            row->target = source;
            taken.insert(source);
            matched[i] = true;
        }
    }
    for (guint i = 0; i < n; ++i) {
        // Skips rows already matched, file columns beyond the table's last column, and positions
        // whose table column is in use.
        if (matched[i] || i >= columns.size() || taken.count(columns[i])) continue;
        mapping_->get_item(i)->target = columns[i];
        taken.insert(columns[i]);
    }
    // The rows bind again to show their targets.
    std::vector<Glib::RefPtr<ColumnMapping>> rows;
    // Putting the same row objects back makes the list report a change, which a plain write to a
    // row's target does not do.
    for (guint i = 0; i < n; ++i) rows.push_back(mapping_->get_item(i));
    mapping_->splice(0, n, rows);
    filling_ = false;
}

// Decides whether the page is complete and shows the first reason why not. The order of the tests
// matters: the table's columns are looked at only after the loading tests have passed, so a column
// list still being read is not used.
void ColumnsPage::update_state() {
    // Until initialize() has run, the loads started by the constructor may call this without
    // changing the page's state or status text.
    if (state_ == PageState::Original) return;
    std::string why;
    std::set<std::string> targets;
    std::string twice;
    bool any = false;
    for (guint i = 0; i < mapping_->get_n_items(); ++i) {
        // The reference stays valid after the temporary pointer is gone because the list store
        // holds the row.
        const std::string& target = mapping_->get_item(i)->target;
        if (target.empty()) continue;
        any = true;
        // insert() reports false for a target already seen, and the first such name is kept for
        // the message. Rows without a target were skipped above, so several unmapped file columns
        // do not count as duplicates.
        if (!targets.insert(target).second && twice.empty()) twice = target;
    }
    const std::string action = get_action();
    const auto& table = wizard_.get_table();
    if (loading_ > 0 || !table_loaded_) why = _("Choose the target table.");
    else if (!wizard_.get_model()) why = _("The data preview has no columns to map.");
    else if (!twice.empty()) why = Dialogs::format_text(_("The column %s is chosen for more than one file column."), twice);
    else if (!any) why = _("Choose a target column for at least one file column.");
    else if (action == "update" || action == "merge" || action == "delete") {
        std::string unmapped;
        bool has_key = false;
        if (table && table->get_columns())
            for (const auto& column : *table->get_columns())
                if (column && column->get_is_primary_key()) {
                    // These actions find existing rows by key, so each key column needs a file
                    // column. With key (order_id, line) and only order_id mapped, the message
                    // names line; with several missing, the first in table order is named.
                    has_key = true;
                    if (!targets.count(column->get_name()) && unmapped.empty()) unmapped = column->get_name();
                }
        if (!has_key) why = _("The table has no primary key: rows can only be appended or replaced.");
        else if (!unmapped.empty())
            why = Dialogs::format_text(_("Update, merge and delete need every primary-key column mapped: %s is not."), unmapped);
    }
    status_->set_text(why);
    state_ = why.empty() ? PageState::Completed : PageState::Initialized;
}

// Rebuilds the rows from the wizard's current data model, so targets picked for earlier rows are
// replaced by fresh suggestions. The state is changed first because update_state() does nothing
// while it is Original.
void ColumnsPage::initialize() {
    state_ = PageState::Initialized;
    std::vector<Glib::RefPtr<ColumnMapping>> rows;
    if (const auto& model = wizard_.get_model())
        for (const auto& column : model->get_columns()) rows.push_back(ColumnMapping::create(column->get_name()));
    mapping_->splice(0, mapping_->get_n_items(), rows);
    // If the table was loaded before the file columns were known, the matching is made now. If
    // not, load_table() does it when its read ends.
    if (table_loaded_ && wizard_.get_table() && wizard_.get_table()->get_columns()) {
        std::vector<std::string> columns;
        for (const auto& column : *wizard_.get_table()->get_columns()) columns.push_back(column->get_name());
        fill_targets(columns);
    }
    update_state();
}

// Drops the file's rows but keeps the chosen database, schema and table, so a later initialize()
// can match new file columns against the table already loaded.
void ColumnsPage::reset() {
    state_ = PageState::Original;
    mapping_->remove_all();
}

void ColumnsPage::completion() {
    auto& options = assistant_.get_options();
    const auto& table = wizard_.get_table();
    // Marks of an earlier pass go first: a column mapped before and not now is fed by nothing.
    if (table && table->get_columns())
        for (const auto& column : *table->get_columns()) {
            if (!column) continue;
            // Works on a copy of the attributes, so the other entries are kept and the existing
            // map is not edited in place. A column without attributes starts from an empty map.
            auto marks = std::make_shared<Verdane::MetaModel::StringMap>();
            if (const auto& old = column->get_attributes()) *marks = *old;
            marks->erase("SOURCE");
            // SOURCE receives the file column's name untrimmed, as the row holds it. A completed
            // page has no target used twice, so at most one row matches a column.
            for (guint i = 0; i < mapping_->get_n_items(); ++i)
                if (auto row = mapping_->get_item(i); row->target == column->get_name()) (*marks)["SOURCE"] = row->source;
            column->set_attributes(marks);
        }
    options["DATABASE"] = selected(*database_, databases_);
    options["SCHEMA"] = selected(*schema_, schemas_);
    options["TABLENAME"] = selected(*table_, tables_);
    options["ACTION"] = get_action();
    options["CONTINUE"] = continue_->get_active() ? "true" : "false";
    options["INCONVERTIBLE"] = inconvertible_->get_active() ? "null" : "default";
    BasePage::completion();
}

std::vector<std::string> ColumnsPage::get_databases() const { return texts(databases_); }
std::vector<std::string> ColumnsPage::get_tables() const { return texts(tables_); }
std::string ColumnsPage::get_database() const { return selected(*database_, databases_); }
std::string ColumnsPage::get_table() const { return selected(*table_, tables_); }
bool ColumnsPage::set_database(const std::string& name) { return choose(*database_, databases_, name); }
bool ColumnsPage::set_table(const std::string& name) { return choose(*table_, tables_, name); }

// Pairs of source and target in file order; an unmapped file column is included with an empty
// target.
std::vector<std::pair<std::string, std::string>> ColumnsPage::get_mapping() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (guint i = 0; i < mapping_->get_n_items(); ++i)
        out.emplace_back(mapping_->get_item(i)->source, mapping_->get_item(i)->target);
    return out;
}

// Accepts an empty target to unmap a column, as the empty name is the first entry of
// target_names_. Returns false for a target the table does not have or an unknown source. The
// source must match exactly, blanks included, and only the first row with that name is changed.
bool ColumnsPage::set_target(const std::string& source, const std::string& target) {
    if (std::find(target_names_.begin(), target_names_.end(), target) == target_names_.end()) return false;
    for (guint i = 0; i < mapping_->get_n_items(); ++i)
        if (auto row = mapping_->get_item(i); row->source == source) {
            row->target = target;
            // Replaces the row with itself so that its visible cell binds again and shows the new
            // target.
            mapping_->splice(i, 1, {row});
            update_state();
            return true;
        }
    return false;
}

// An unknown id matches no entry and leaves the current action as it is.
void ColumnsPage::set_action(const std::string& action) {
    for (guint i = 0; i < std::size(actions); ++i)
        if (action == actions[i].id) action_->set_selected(i);
}

std::string ColumnsPage::get_action() const {
    const guint at = action_->get_selected();
    // A position outside the array, such as no selection, falls back to "append".
    return at < std::size(actions) ? actions[at].id : "append";
}

std::string ColumnsPage::get_status() const { return status_->get_text(); }

} // namespace Tavrin::Assistants::Import
