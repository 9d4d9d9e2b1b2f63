/*
 * Lets the user pick schemas, tables and views from a saved connection and reads them into a
 * MetaDatabase, which it emits as its response. The steps form a chain: a connection is opened,
 * its databases are listed, the selected database's schemas fill a tree, and a schema's tables and
 * views are read when it is expanded. The slow steps run in the background and answer on the main
 * loop. An answer first checks alive_, which tells whether the dialog still exists, and in the
 * browsing steps generation_, which tells whether the user has since chosen something else.
 * Requests are bracketed by begin_work and end_work, which drive the spinner.
 */
#include "application/Dialogs/EntityDialog.hpp"
#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Dialogs/DialogSupport.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Helpers/LazyListModel.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Setting/ILinkSetting.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Foundation/Async.hpp"
#include "services/Business/ConnectionManager.hpp"
#include "services/Helpers/DataHelper.hpp"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/columnview.h>
#include <gtkmm/columnviewcolumn.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/inscription.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/switch.h>
#include <gtkmm/treeexpander.h>
#include <gtkmm/treelistmodel.h>
#include <gtkmm/treelistrow.h>

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace Tavrin::Dialogs {

using namespace Verdane::MetaModel;

namespace {

// Rows of a long list join the tree this many at a time, from idle callbacks: the view builds the
// widgets of each slice's rows in one turn of the loop.
constexpr std::size_t slice = 50;

// PostgreSQL's temporary and TOAST schemas hold nothing a diagram shows; other names stay, so a
// database called "attempts" is listed.
bool is_internal_schema(const std::string& name) {
    // Compared in lower case and only at the start: "pg_temp_3" and "PG_TOAST" match, "attempts"
    // does not.
    const std::string lower = Glib::ustring(name).lowercase();
    return lower.starts_with("pg_temp") || lower.starts_with("pg_toast");
}

using Helpers::ObjectSwitches;

} // namespace

EntityDialog* EntityDialog::create(const Contracts::Ide::IApplication& application) {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/Dialogs/entities.ui");
    auto* dialog = Gtk::Builder::get_widget_derived<EntityDialog>(builder, "dialog", application);
    // The active window could be the dialog itself, and a window cannot be transient for itself.
    if (auto* window = window_for(application); window && window != dialog) dialog->set_transient_for(*window);
    return dialog;
}

// Fills the connection list and builds the columns but opens nothing; the first connection starts
// when one is chosen.
EntityDialog::EntityDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                           const Contracts::Ide::IApplication& application)
    : Gtk::Window(cobject), links_(application.get_links()), registry_(application.get_connections()),
      switches_([](const std::string& name) { return Glib::ustring::compose(_("Import %1"), name).raw(); },
                [this](const ObjectSwitches::Row& row, bool state) { toggle(row, state); }),
      deleting_(*this, [this] { closing(); }) {
    combo_connections_ = builder->get_widget<Gtk::ComboBoxText>("combo_connections");
    combo_databases_ = builder->get_widget<Gtk::DropDown>("combo_databases");
    // The string list and the selection are plain objects rather than widgets, so they are fetched
    // with get_object and cast.
    list_databases_ = std::dynamic_pointer_cast<Gtk::StringList>(builder->get_object("list_databases"));
    view_ = builder->get_widget<Gtk::ColumnView>("entities");
    selection_ = std::dynamic_pointer_cast<Gtk::SingleSelection>(builder->get_object("selection"));
    spinner_ = builder->get_widget<Gtk::Spinner>("spinner");
    status_ = builder->get_widget<Gtk::Label>("label_status");
    ok_ = builder->get_widget<Gtk::Button>("btn_ok");
    build_columns();
    Helpers::name_inner_buttons(GTK_WIDGET(combo_databases_->gobj()), _("Database"));
    Helpers::name_inner_buttons(GTK_WIDGET(combo_connections_->gobj()), _("Connection"));

    // Filled before the changed handler is connected, so filling cannot start a connection. The
    // uuid serves as the row id, by which connection_changed finds the record again.
    if (links_)
        for (const auto& record : links_->get_servers())
            combo_connections_->append(record->get_uuid(), record->get_title());

    connections_.push_back(combo_connections_->signal_changed().connect([this] { connection_changed(); }));
    connections_.push_back(
        combo_databases_->property_selected().signal_changed().connect([this] { database_changed(); }));
    connections_.push_back(ok_->signal_clicked().connect([this] { apply(); }));
    connections_.push_back(builder->get_widget<Gtk::Button>("btn_cancel")->signal_clicked().connect([this] {
        closing();
        deleting_.dismiss();
    }));
    // There is neither a connection nor a tree yet, so this leaves the OK button insensitive.
    update_sensitivity();
}

EntityDialog::~EntityDialog() {
    // Rows unbind while the model goes, with every handler still in place.
    selection_->set_model(nullptr);
    switches_.disconnect();
    for (auto& c : connections_) c.disconnect();
    // Harmless if the dialog was already closed: the connection has been handed off by then and
    // close_connection returns early.
    closing();
}

void EntityDialog::closing() {
    token_.cancel();
    close_connection();
}

void EntityDialog::close_connection() {
    // The member is emptied before the close starts, so the dialog counts as unconnected at once
    // and a second call finds nothing to close. The worker holds the last reference the dialog
    // had.
    auto connection = std::move(connection_);
    connection_.reset();
    if (!connection) return;
    // A close may wait for the server (a statement to stop, a goodbye).
    Threads::spawn("Import close", [connection] {
        // A failed close is dropped: the connection is being discarded and there is nobody to
        // tell.
        try {
            connection->close();
        } catch (...) {
        }
    });
}

void EntityDialog::build_columns() {
    // Adds one column. A width of 0 makes it resizable and lets it take the free space. The
    // handlers go into connections_, so the destructor can cut them after the rows have unbound.
    const auto add = [this](const char* title, int width, std::function<void(const Glib::RefPtr<Gtk::ListItem>&)> setup,
                            std::function<void(const Glib::RefPtr<Gtk::ListItem>&)> bind,
                            std::function<void(const Glib::RefPtr<Gtk::ListItem>&)> unbind = {}) {
        auto factory = Gtk::SignalListItemFactory::create();
        connections_.push_back(factory->signal_setup().connect(std::move(setup)));
        connections_.push_back(factory->signal_bind().connect(std::move(bind)));
        if (unbind) connections_.push_back(factory->signal_unbind().connect(std::move(unbind)));
        auto column = Gtk::ColumnViewColumn::create(title, factory);
        if (width > 0) column->set_fixed_width(width);
        else {
            column->set_resizable(true);
            column->set_expand(true);
        }
        view_->append_column(column);
    };
    add(
        _("Entity name"), 0,
        [](const Glib::RefPtr<Gtk::ListItem>& item) {
            auto* expander = Gtk::make_managed<Gtk::TreeExpander>();
            expander->set_indent_for_icon(false);
            auto* text = Gtk::make_managed<Gtk::Inscription>();
            text->set_xalign(0);
            text->set_hexpand(true);
            expander->set_child(*text);
            item->set_child(*expander);
        },
        [](const Glib::RefPtr<Gtk::ListItem>& item) {
            auto* expander = dynamic_cast<Gtk::TreeExpander*>(item->get_child());
            auto row = ObjectSwitches::row_of(item);
            // Gives the expander its row, from which it takes the indent and the arrow; a recycled
            // cell must get the new row on each bind.
            expander->set_list_row(row);
            // A row without an object is the placeholder shown while a schema is being read.
            auto object = object_of(row);
            dynamic_cast<Gtk::Inscription*>(expander->get_child())
                ->set_text(object ? object->get_name() : std::string(_("Loading…")));
        });
    add(
        _("Entity type"), 100,
        [](const Glib::RefPtr<Gtk::ListItem>& item) {
            auto* text = Gtk::make_managed<Gtk::Inscription>();
            text->set_xalign(0.5);
            item->set_child(*text);
        },
        [](const Glib::RefPtr<Gtk::ListItem>& item) {
            auto object = object_of(ObjectSwitches::row_of(item));
            dynamic_cast<Gtk::Inscription*>(item->get_child())
                ->set_text(object ? ObjectSwitches::type_label(*object) : std::string());
        });
    add(
        _("Selection"), 80, &ObjectSwitches::setup, [this](const Glib::RefPtr<Gtk::ListItem>& item) { switches_.bind(item); },
        [this](const Glib::RefPtr<Gtk::ListItem>& item) { switches_.unbind(item); });
}

EntityDialog::MetaObjectPtr EntityDialog::object_of(const Glib::RefPtr<Gtk::TreeListRow>& row) {
    return ObjectSwitches::object_of(row);
}

// Counts requests that overlap. If a schema list and two table lists are being read, busy_ is 3
// and the spinner stops only when the last of them ends. Each call needs exactly one end_work, for
// failed and outdated answers too.
void EntityDialog::begin_work() {
    if (busy_++ == 0) spinner_->start();
    update_sensitivity();
}

void EntityDialog::end_work() {
    // The first test keeps the count from falling below zero.
    if (busy_ > 0 && --busy_ == 0) spinner_->stop();
    update_sensitivity();
}

void EntityDialog::update_sensitivity() {
    // Applying needs an open connection and a tree to choose from. The two combos lock only while
    // applying; during other loading the user may choose again, and generation_ discards the
    // answers that no longer fit.
    ok_->set_sensitive(connection_ && tree_ && !applying_);
    combo_connections_->set_sensitive(!applying_);
    combo_databases_->set_sensitive(!applying_);
}

// False for a uuid that is not in the list. Selecting a different row fires the changed signal, so
// connecting has already begun when this returns true.
bool EntityDialog::choose_connection(const std::string& uuid) {
    if (!combo_connections_->set_active_id(uuid)) return false;
    return combo_connections_->get_active_id().raw() == uuid;
}

bool EntityDialog::choose_database(const std::string& name) {
    for (guint i = 0; i < list_databases_->get_n_items(); ++i)
        if (list_databases_->get_string(i).raw() == name) {
            // Selecting the index that is already selected gives no change signal, so the schemas
            // are then read by a direct call.
            if (combo_databases_->get_selected() == i) database_changed();
            else combo_databases_->set_selected(i);
            return true;
        }
    return false;
}

void EntityDialog::connection_changed() {
    const std::string uuid = combo_connections_->get_active_id();
    Providers::Contract::ServerSettingPtr record;
    if (links_)
        for (const auto& r : links_->get_servers())
            if (r->get_uuid() == uuid) record = r;
    // No row chosen, a record that has since been removed, or no connection manager: the current
    // state stays.
    if (!record || !registry_) return;
    // Makes earlier requests outdated. If A is chosen as generation 1 and B as generation 2 before
    // A has answered, A's answer finds 1 against 2 and is discarded.
    const unsigned generation = ++generation_;
    status_->set_text(_("Connecting…"));
    begin_work();
    std::weak_ptr<int> alive = alive_;
    auto manager = registry_;
    manager->open_async(record, true, [this, alive, generation, manager](const Verdane::AsyncResultPtr& result) {
        IConnectionPtr connection;
        std::string error;
        try {
            // The error is only noted here, because whether it should be shown depends on the
            // checks that follow.
            connection = manager->open_finish(result);
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (alive.expired() || generation != generation_) {
            // Nobody wants it any more.
            if (connection)
                Threads::spawn("Import close", [connection] {
                    // This answer is the only place that knows the connection, so it must be
                    // closed here. It happens on a thread of its own, like the close in
                    // close_connection, to keep the main loop from waiting.
                    try {
                        connection->close();
                    } catch (...) {
                    }
                });
            // An outdated answer still has to balance the begin_work of its request.
            if (!alive.expired()) end_work();
            return;
        }
        end_work();
        status_->set_text("");
        if (!error.empty()) {
            // The dialog stays usable with the lists it had.
            MessageBox::error(this, error);
            return;
        }
        opened(connection);
    });
}

void EntityDialog::opened(const IConnectionPtr& connection) {
    // The earlier connection is closed only now that the new one is open, so a failed attempt
    // leaves it in use.
    close_connection();
    connection_ = connection;
    update_sensitivity();
    // Not raised: this list belongs to the connection attempt just finished, and a later choice of
    // connection or database outdates it.
    const unsigned generation = generation_;
    begin_work();
    std::weak_ptr<int> alive = alive_;
    Helpers::DataHelper::list_databases_async(connection, [this, alive, generation](const Verdane::AsyncResultPtr& r) {
        if (alive.expired()) return;
        // Called before the generation test so that the spinner's count also falls for an outdated
        // answer.
        end_work();
        if (generation != generation_) return;
        std::vector<std::string> names;
        try {
            for (const auto& entry : Helpers::DataHelper::list_databases_finish(r)) names.push_back(entry.first);
        } catch (const std::exception& e) {
            MessageBox::error(this, Glib::ustring::compose(_("Load database failed: %1"), e.what()));
        }
        // After an error the names are empty, which clears the database list and the tree.
        take_databases(names);
    });
}

void EntityDialog::take_databases(const std::vector<std::string>& names) {
    std::vector<Glib::ustring> texts(names.begin(), names.end());
    // Replacing the strings can move the selection and signal a change; quiet_ makes
    // database_changed ignore that, so only the selection made below starts a read.
    quiet_ = true;
    list_databases_->splice(0, list_databases_->get_n_items(), texts);
    quiet_ = false;
    if (!names.empty()) {
        // Both branches lead to one call of database_changed for the first database: through the
        // signal if the selection moves to 0, directly if it is there already.
        if (combo_databases_->get_selected() != 0) combo_databases_->set_selected(0);
        else database_changed();
    } else {
        // Without a database the tree is replaced by an empty one.
        take_schemas("", {});
    }
}

void EntityDialog::database_changed() {
    if (quiet_ || !connection_) return;
    const guint selected = combo_databases_->get_selected();
    // Also covers no selection at all, which GTK reports as the largest unsigned value.
    if (selected >= list_databases_->get_n_items()) return;
    const std::string database = list_databases_->get_string(selected);
    // A new number, so schemas or tables still on their way for the previous database are dropped.
    const unsigned generation = ++generation_;
    begin_work();
    std::weak_ptr<int> alive = alive_;
    Helpers::DataHelper::list_schemas_async(connection_, database, [this, alive, generation,
                                                                    database](const Verdane::AsyncResultPtr& r) {
        if (alive.expired()) return;
        end_work();
        if (generation != generation_) return;
        std::vector<std::string> names;
        try {
            names = Helpers::DataHelper::list_schemas_finish(r);
        } catch (const std::exception& e) {
            MessageBox::error(this, Glib::ustring::compose(_("Load table space failed: %1"), e.what()));
        }
        take_schemas(database, names);
    });
}

// Replaces the tree with the schemas of one database, none of them expanded or read.
void EntityDialog::take_schemas(const std::string& database, const std::vector<std::string>& names) {
    database_ = database;
    schemas_.clear();
    // These sets hold the addresses of schemas, so they must be emptied together with the schemas;
    // a leftover address could match a new object.
    loaded_.clear();
    loading_.clear();
    switches_.clear();
    auto root = Gio::ListStore<TreeItem>::create();
    std::vector<Glib::RefPtr<TreeItem>> items;
    for (const auto& name : names) {
        // Skipped before it reaches schemas_, so choices() cannot pass an internal schema on
        // either.
        if (is_internal_schema(name)) continue;
        auto schema = std::make_shared<MetaSchema>(database, name);
        schemas_.push_back(schema);
        items.push_back(TreeItem::create(schema));
    }
    root->splice(0, 0, items);
    // With passthrough off the model hands out TreeListRow objects, which the columns and toggle
    // work on. With autoexpand off a schema's tables are read only when the user opens it.
    tree_ = Gtk::TreeListModel::create(root, sigc::mem_fun(*this, &EntityDialog::children_of), false, false);
    selection_->set_model(tree_);
    update_sensitivity();
}

Glib::RefPtr<Gio::ListModel> EntityDialog::children_of(const Glib::RefPtr<Glib::ObjectBase>& item) {
    auto node = std::dynamic_pointer_cast<TreeItem>(item);
    // Returning no model makes the row a leaf, so tables and views get no arrow.
    if (!node || !node->object || node->object->type_name() != MetaSchema::type_name_v) return nullptr;
    auto schema = std::static_pointer_cast<MetaSchema>(node->object);
    return LazyChildren::create(
        [this, schema](const Glib::RefPtr<LazyChildren>& model) -> std::optional<LazyChildren::Items> {
            // Expanded again after a collapse: the list read before, with its switches.
            if (loaded_.count(schema.get())) {
                LazyChildren::Items items;
                for (const auto& t : *schema->get_tables()) items.push_back(TreeItem::create(t));
                for (const auto& v : *schema->get_views()) items.push_back(TreeItem::create(v));
                // Only queues an idle callback, so the items returned below are handed over before
                // the first call.
                feed_slices(model);
                return items;
            }
            load_children(schema, model);
            // No value means that the items come later, through set_items in load_children.
            return std::nullopt;
        },
        slice);
}

void EntityDialog::load_children(const std::shared_ptr<MetaSchema>& schema, const Glib::RefPtr<LazyChildren>& model) {
    if (!connection_) return;
    loading_.insert(schema.get());
    begin_work();
    auto adapter = connection_->adapter();
    const unsigned generation = generation_;
    std::weak_ptr<int> alive = alive_;
    // The worker reads into an object of its own; the shown schema takes its lists here.
    auto read = std::make_shared<MetaSchema>(schema->get_database(), schema->get_name());
    Verdane::Async::run<void>(
        read,
        [adapter, read] {
            // Thrown on the worker rather than checked beforehand, so a missing reader takes the
            // same path to the message box as a failed read.
            if (!adapter) throw Error(ErrorDomain::general, -1, "The connection has no metadata reader.");
            adapter->fill_meta_schema(read, false);
        },
        [this, alive, generation, schema, read, model](const Verdane::AsyncResultPtr& r) {
            if (alive.expired()) return;
            end_work();
            // The tree this answer belongs to has been outdated, so neither the schema nor the
            // model is filled.
            if (generation != generation_) return;
            loading_.erase(schema.get());
            LazyChildren::Items items;
            try {
                r->value<void>();
                schema->set_tables(read->get_tables());
                schema->set_views(read->get_views());
                loaded_.insert(schema.get());
                // What was just read takes the state of its schema.
                const bool state = is_marked(*schema);
                for (const auto& t : *schema->get_tables()) {
                    switches_.mark(t.get(), state);
                    items.push_back(TreeItem::create(t));
                }
                for (const auto& v : *schema->get_views()) {
                    switches_.mark(v.get(), state);
                    items.push_back(TreeItem::create(v));
                }
            } catch (const std::exception& e) {
                MessageBox::error(this, e.what());
            }
            // Reached after a failure too: the model gets an empty list in place of the wait. The
            // schema then stays out of loaded_, so it counts as not read.
            model->set_items(std::move(items));
            feed_slices(model);
        },
        token_);
}

void EntityDialog::feed_slices(const Glib::RefPtr<LazyChildren>& model) {
    // A long list joins a slice per turn of the loop, so the window draws in between.
    std::weak_ptr<int> alive = alive_;
    // Runs until the dialog is gone, nothing is left or append_slice returns false. The callback
    // holds the model, which therefore stays valid even if the tree has dropped it.
    Glib::signal_idle().connect([alive, model] { return !alive.expired() && model->has_rest() && model->append_slice(); },
                                Glib::PRIORITY_DEFAULT_IDLE);
}

bool EntityDialog::is_marked(const MetaObject& object) const { return switches_.is_marked(object); }

void EntityDialog::toggle(const Glib::RefPtr<Gtk::TreeListRow>& row, bool state) {
    // Changing a single table or view affects that object alone; only a schema reaches the loops
    // below.
    switches_.toggle(row, state, [this](const MetaObjectPtr& object, bool on) {
        // A schema whose list was read takes its tables and views along; one still being read
        // gives them its state when they come.
        if (object->type_name() != MetaSchema::type_name_v || !loaded_.count(object.get())) return;
        auto schema = std::static_pointer_cast<MetaSchema>(object);
        for (const auto& t : *schema->get_tables()) switches_.mark(t.get(), on);
        for (const auto& v : *schema->get_views()) switches_.mark(v.get(), on);
    });
}

// Turns the switches into plain names that a worker can use. Once a schema has been read, only the
// marks of its tables and views count, not its own. A schema with nothing marked is still listed
// and ends up in the result without tables or views.
std::vector<EntityDialog::SchemaChoice> EntityDialog::choices() const {
    std::vector<SchemaChoice> out;
    for (const auto& schema : schemas_) {
        SchemaChoice choice;
        choice.name = schema->get_name();
        if (!loaded_.count(schema.get())) {
            // Never expanded (or still being read): switched on, it brings everything it holds.
            choice.whole = is_marked(*schema);
        } else {
            for (const auto& t : *schema->get_tables())
                if (is_marked(*t)) choice.tables.push_back(t->get_name());
            for (const auto& v : *schema->get_views())
                if (is_marked(*v)) choice.views.push_back(v->get_name());
            // Lets fill_dataset weigh how much of the schema was chosen.
            choice.total = schema->get_tables()->size() + schema->get_views()->size();
        }
        out.push_back(std::move(choice));
    }
    return out;
}

void EntityDialog::apply() {
    if (applying_ || !connection_) return;
    // Emitted before anything is locked or read, and before the choices are collected.
    signal_apply_.emit();
    applying_ = true;
    status_->set_text(_("Reading the chosen tables and views…"));
    begin_work();
    auto connection = connection_;
    // Collected here on the main thread, so the worker does not look at the switches.
    auto chosen = choices();
    const std::string database = database_;
    std::weak_ptr<int> alive = alive_;
    Verdane::Async::run<DatabasePtr>(
        connection, [connection, database, chosen] { return fill_dataset(connection, database, chosen); },
        [this, alive](const Verdane::AsyncResultPtr& r) {
            if (alive.expired()) return;
            end_work();
            applying_ = false;
            status_->set_text("");
            DatabasePtr result;
            try {
                result = r->value<DatabasePtr>();
            } catch (const std::exception& e) {
                // end_work updated the controls while applying_ was still set, so they are
                // released here for another try.
                update_sensitivity();
                MessageBox::error(this, e.what());
                return;
            }
            // The result goes out before the dismissal, while the dialog still exists for its
            // receivers.
            signal_response_.emit(result);
            deleting_.dismiss();
        },
        token_);
}

// Works only on its arguments and uses nothing of the dialog, so it can run on the worker. An
// exception ends the whole import, and apply shows its message.
EntityDialog::DatabasePtr EntityDialog::fill_dataset(const IConnectionPtr& connection, const std::string& database,
                                                     const std::vector<SchemaChoice>& schemas) {
    auto adapter = connection->adapter();
    if (!adapter) throw Error(ErrorDomain::general, -1, "The connection has no metadata reader.");
    auto result = std::make_shared<MetaDatabase>(database);
    for (const auto& choice : schemas) {
        auto schema = std::make_shared<MetaSchema>(database, choice.name);
        const std::size_t chosen = choice.tables.size() + choice.views.size();
        // Reads the schema in one go if it was chosen whole or if more than half of it was chosen.
        // Of 10 tables and views, 6 give 12 > 10 and the whole is read; 5 give 10 > 10, which is
        // false, so they are read one by one.
        if (choice.whole || (chosen > 0 && chosen * 2 > choice.total)) {
            // One query per kind of part for the whole schema, then what was not chosen goes.
            adapter->fill_meta_schema(schema, true);
            if (!choice.whole) {
                // Sets make the name lookup cheap for each of the objects that were read.
                const std::unordered_set<std::string> tables(choice.tables.begin(), choice.tables.end());
                const std::unordered_set<std::string> views(choice.views.begin(), choice.views.end());
                std::erase_if(*schema->get_tables(), [&](const auto& t) { return !tables.count(t->get_name()); });
                std::erase_if(*schema->get_views(), [&](const auto& v) { return !views.count(v->get_name()); });
            }
            // Only tables and views go into a diagram.
            if (schema->get_functions()) schema->get_functions()->clear();
            if (schema->get_procedures()) schema->get_procedures()->clear();
            if (schema->get_events()) schema->get_events()->clear();
        } else {
            // With nothing chosen both loops are skipped and the schema stays empty, without a
            // query.
            for (const auto& name : choice.tables) {
                auto table = std::make_shared<MetaTable>(database, choice.name, name);
                adapter->fill_meta_table(table, true);
                schema->get_tables()->push_back(table);
            }
            for (const auto& name : choice.views) {
                auto view = std::make_shared<MetaView>(database, choice.name, name);
                adapter->fill_meta_view(view);
                schema->get_views()->push_back(view);
            }
        }
        result->get_schemas()->push_back(schema);
    }
    return result;
}

} // namespace Tavrin::Dialogs
