/*
 * Shows a server's databases, schemas and their objects as a tree with a switch per row, and dumps
 * the switched-on ones to a SQL file. initialize() reads the database names in the background;
 * expanding a row reads the next level through children_of() and load_children(). Their replies
 * touch the window only after checking alive_ and generation_, then apply the choices still
 * waiting in choices_. start() is held back while listing_ or filling_ says a read is open; it
 * then hands clones of the collected objects to a run host, whose errors are shown when monitor_
 * reports the end.
 */
#include "application/Tools/Dumper.hpp"

#include "application/Helpers/StyleHelper.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/LazyListModel.hpp"
#include "services/Tools/DumperRunHost.hpp"
#include "services/Tools/ExecutorRunHost.hpp"
#include "Providers/Contract/ServerVendors.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Model/MetaDatabase.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/button.h>
#include <gtkmm/columnview.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/switch.h>
#include <gtkmm/treeexpander.h>
#include <gtkmm/treelistmodel.h>
#include <gtkmm/treelistrow.h>
#include <gtksourceview/gtksource.h>

#include <optional>

namespace Tavrin {

using namespace Verdane::MetaModel;
using Verdane::Contracts::ThreadProgress;

namespace {

using Helpers::ObjectSwitches;

// A schema's rows below it: tables, views, then routines (functions before procedures).
std::vector<MetaObjectPtr> schema_members(const MetaSchema& schema) {
    // child_items() and mark_below() both use this list, so the rows a schema shows are the ones
    // its switch reaches.
    std::vector<MetaObjectPtr> out;
    for (const auto& t : *schema.get_tables()) out.push_back(t);
    for (const auto& v : *schema.get_views()) out.push_back(v);
    for (const auto& f : *schema.get_functions()) out.push_back(f);
    for (const auto& p : *schema.get_procedures()) out.push_back(p);
    return out;
}

using ListItemSlot = sigc::slot<void(const Glib::RefPtr<Gtk::ListItem>&)>;

void connect_factory(const Glib::RefPtr<Gtk::Builder>& builder, const char* id, std::vector<sigc::connection>& keep,
                     const ListItemSlot& setup, const ListItemSlot& bind, const ListItemSlot& unbind = {}) {
    // The id must name a signal factory in the builder file: the cast result is used unchecked.
    // The connections go into keep so that the destructor can cut them.
    auto factory = std::dynamic_pointer_cast<Gtk::SignalListItemFactory>(builder->get_object(id));
    keep.push_back(factory->signal_setup().connect(setup));
    keep.push_back(factory->signal_bind().connect(bind));
    if (unbind) keep.push_back(factory->signal_unbind().connect(unbind));
}

} // namespace

Dumper* Dumper::create() {
    // Registers the GtkSourceView types before the builder parses a description that may name
    // them.
    gtk_source_init();
    auto builder = Gtk::Builder::create_from_resource("/app/ui/dumper.ui");
    return Gtk::Builder::get_widget_derived<Dumper>(builder, "dumper");
}

Dumper::Dumper(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : ToolWindow(cobject, builder),
      switches_([](const std::string& name) { return Tools::format_text(_("Dump %s"), name); },
                [this](const ObjectSwitches::Row& row, bool state) { toggle(row, state); }) {
    repository_ = builder->get_widget<Gtk::ColumnView>("repository");
    selection_ = std::dynamic_pointer_cast<Gtk::SingleSelection>(builder->get_object("selection"));
    vendor_ = ADW_COMBO_ROW(builder->get_object("combo_row_vendor")->gobj());
    for (const char* id : {"switch_dump_sql_database", "switch_dump_sql_schema", "switch_dump_sql_table",
                           "switch_dump_sql_view", "switch_dump_sql_function"}) {
        auto* sw = builder->get_widget<Gtk::Switch>(id);
        // The position in this list matters: update_expander_title() pairs each switch with the
        // kind at the same index.
        ddl_switches_.push_back(sw);
        connections_.push_back(sw->property_active().signal_changed().connect([this] { update_expander_title(); }));
    }
    rows_switch_ = builder->get_widget<Gtk::Switch>("switch_dump_sql_rows");
    // A run that failed left no script: the user must see it, not only a log line.
    connections_.push_back(monitor_.signal_finished().connect([this] {
        // No host exists until the first start(). A file error is asked for first and hides a run
        // error, so one finished run shows at most one message.
        if (!host_) return;
        if (const std::string error = host_->get_file_error(); !error.empty())
            Dialogs::MessageBox::error(this, Tools::format_text(_("Failed to save the file: %s"), error));
        else if (const std::string failed = host_->get_error(); !failed.empty())
            Dialogs::MessageBox::error(
                this, Tools::format_text(_("The dump failed and “%s” was not written: %s"), host_->options().file, failed));
    }));

    // Only the first vendor with a driver is offered as the target.
    GtkStringList* vendors = gtk_string_list_new(nullptr);
    gtk_string_list_append(vendors, std::string(Providers::Contract::ServerVendors::array_support[0]).c_str());
    adw_combo_row_set_model(vendor_, G_LIST_MODEL(vendors));
    // The combo row took its own reference to the model, so ours is dropped here.
    g_object_unref(vendors);
    adw_combo_row_set_selected(vendor_, 0);

    connect_factory(
        builder, "factory_object", connections_,
        [](const Glib::RefPtr<Gtk::ListItem>& item) {
            auto* expander = Gtk::make_managed<Gtk::TreeExpander>();
            expander->set_indent_for_icon(false);
            auto* label = Gtk::make_managed<Gtk::Label>();
            label->set_width_chars(30);
            label->set_xalign(0);
            expander->set_child(*label);
            item->set_child(*expander);
        },
        [](const Glib::RefPtr<Gtk::ListItem>& item) {
            auto* expander = dynamic_cast<Gtk::TreeExpander*>(item->get_child());
            auto row = ObjectSwitches::row_of(item);
            // The expander needs the tree row, not only the object: the row carries the depth and
            // the expanded state.
            expander->set_list_row(row);
            auto object = object_of(row);
            auto* label = dynamic_cast<Gtk::Label*>(expander->get_child());
            label->set_text(object ? object->get_name() : std::string(_("Loading…")));
            // List items are reused for other rows, so the dimming left by a loading row has to be
            // taken off as well as put on.
            if (object) label->remove_css_class("dim-label");
            else label->add_css_class("dim-label");
        });
    connect_factory(
        builder, "factory_type", connections_,
        [](const Glib::RefPtr<Gtk::ListItem>& item) {
            auto* label = Gtk::make_managed<Gtk::Label>();
            label->set_width_chars(15);
            label->set_xalign(0);
            item->set_child(*label);
        },
        [](const Glib::RefPtr<Gtk::ListItem>& item) {
            auto object = object_of(ObjectSwitches::row_of(item));
            dynamic_cast<Gtk::Label*>(item->get_child())
                ->set_text(object ? ObjectSwitches::type_label(*object) : std::string());
        });
    // This column alone also passes an unbind handler, because switches_ is told both when a row
    // gets a widget and when it loses it.
    connect_factory(
        builder, "factory_selection", connections_, &ObjectSwitches::setup,
        [this](const Glib::RefPtr<Gtk::ListItem>& item) { switches_.bind(item); },
        [this](const Glib::RefPtr<Gtk::ListItem>& item) { switches_.unbind(item); });

    // Until initialize() brings a connection, the window stands in its unconnected state.
    show_no_connection();
    update_expander_title();
    update_sensitivity();
}

Dumper::~Dumper() {
    // Rows unbind while the model goes, with every handler still in place; then nothing of ours
    // may run while GTK takes the widgets down.
    if (selection_) selection_->set_model(nullptr);
    switches_.disconnect();
    for (auto& c : connections_) c.disconnect();
}

void Dumper::initialize(IConnectionPtr connection, const std::string& database, const std::string& schema,
                        const std::string& object) {
    connection_ = std::move(connection);
    // Makes replies of earlier reads stale: one started under generation 3 finds 4 here and
    // returns without touching anything. Such a reply also skips its own clean-up, which is why
    // listing_ and filling_ are reset here.
    ++generation_;
    listing_ = false;
    filling_.clear();
    database_ = database;
    schema_ = schema;
    object_ = object;
    databases_.clear();
    switches_.clear();
    update_expander_title();
    update_sensitivity();
    if (!connection_) {
        selection_->set_model(nullptr);
        tree_.reset();
        show_no_connection();
        return;
    }
    monitor_.set_text("");

    // The list comes from the server in the background; a loading row stands in meanwhile.
    auto root = Gio::ListStore<TreeItem>::create();
    root->append(TreeItem::loading());
    // The first false makes the model hand out tree rows instead of bare items, which object_of()
    // and the expander rely on. The second keeps rows closed at first, so no schema is read before
    // its database is opened.
    tree_ = Gtk::TreeListModel::create(root, sigc::mem_fun(*this, &Dumper::children_of), false, false);
    selection_->set_model(tree_);
    listing_ = true;
    update_sensitivity();
    // show_databases() is given this variable along with the request for the query; the reply
    // reads the names from that column, so the lambda must capture it after the call.
    int column = 0;
    std::string sql;
    try {
        sql = connection_->statement()->show_databases(column);
    } catch (const std::exception& e) {
        monitor_.append(Tools::message_line(e.what()) + "\n");
    }
    const unsigned generation = generation_;
    // Expires with the window. The replies test it before generation_, because that is a member
    // and may be read only while the window exists.
    std::weak_ptr<int> alive = alive_;
    // The reply must finish on the connection that began the query, and connection_ may have been
    // replaced by then.
    auto source = connection_;
    source->execute_as_model_async(sql, [this, alive, generation, column, root, source](
                                            const Verdane::AsyncResultPtr& r) {
        if (alive.expired() || generation != generation_) return;
        listing_ = false;
        std::vector<Glib::RefPtr<TreeItem>> items;
        try {
            auto model = source->execute_as_model_finish(r);
            const std::size_t rows = model ? model->get_n_items() : 0;
            for (std::size_t at = 0; at < rows; ++at) {
                auto value = model->get_value_at(column, static_cast<int>(at));
                // A null name gets neither an object nor a row, so databases_ and the tree keep
                // the same entries.
                if (!value) continue;
                auto db = std::make_shared<MetaDatabase>(value->to_string());
                databases_.push_back(db);
                items.push_back(TreeItem::create(db));
            }
        } catch (const std::exception& e) {
            monitor_.append(Tools::message_line(e.what()) + "\n");
        }
        // Runs after an error too: the loading row is replaced by whatever names were read,
        // possibly none.
        root->splice(0, root->get_n_items(), items);
        // Choices made before the list arrived find their rows only now.
        apply_choices();
        update_sensitivity();
    });
}

Glib::RefPtr<Gio::ListModel> Dumper::children_of(const Glib::RefPtr<Glib::ObjectBase>& item) {
    auto node = std::dynamic_pointer_cast<TreeItem>(item);
    // Returning null makes the row a leaf without an expander. Only databases and schemas get past
    // these two tests.
    if (!node || !node->object) return nullptr;
    MetaObjectPtr object = node->object;
    const bool database = object->type_name() == MetaDatabase::type_name_v;
    if (!database && object->type_name() != MetaSchema::type_name_v) return nullptr;

    return LazyChildren::create(
        [this, object, database](const Glib::RefPtr<LazyChildren>& model) -> std::optional<LazyChildren::Items> {
            // An object already filled, or a window without a connection, is answered at once.
            // Otherwise the empty result says the items follow later, through set_items() in the
            // reply of load_children().
            if (object->is_filled() || !connection_) return child_items(object);
            load_children(object, database, model);
            return std::nullopt;
        });
}

// Any other kind of object, and a container with nothing in it, gives an empty list.
Dumper::LazyChildren::Items Dumper::child_items(const MetaObjectPtr& object) {
    LazyChildren::Items items;
    if (auto database = std::dynamic_pointer_cast<MetaDatabase>(object)) {
        for (const auto& s : *database->get_schemas()) items.push_back(TreeItem::create(s));
    } else if (auto schema = std::dynamic_pointer_cast<MetaSchema>(object)) {
        for (const auto& m : schema_members(*schema)) items.push_back(TreeItem::create(m));
    }
    return items;
}

void Dumper::load_children(const MetaObjectPtr& object, bool database, const Glib::RefPtr<LazyChildren>& model) {
    // Until the read ends the object belongs to the worker: nothing here looks below it.
    filling_.insert(object.get());
    update_sensitivity();
    auto adapter = connection_->adapter();
    const unsigned generation = generation_;
    std::weak_ptr<int> alive = alive_;
    // The first function runs on the worker and captures the adapter and the object but not the
    // window, so it can outlast the window. The second one updates the window and therefore checks
    // alive first.
    Verdane::Async::run<void>(
        object,
        [adapter, object, database] {
            // Thrown on the worker so that a missing reader is reported the same way as a failed
            // read, by the catch in the reply.
            if (!adapter) throw Error(ErrorDomain::general, -1, "The connection has no metadata reader.");
            if (database) adapter->fill_meta_database(std::static_pointer_cast<MetaDatabase>(object), false);
            else adapter->fill_meta_schema(std::static_pointer_cast<MetaSchema>(object), false);
        },
        [this, alive, generation, object, model](const Verdane::AsyncResultPtr& r) {
            if (alive.expired() || generation != generation_) return;
            // Must come before apply_choices(): mark_below() stops at an object still in this set,
            // so a chosen schema would be marked without its tables. It is erased on failure too,
            // or is_loading() would stay true and block the dump.
            filling_.erase(object.get());
            try {
                r->value<void>();
                // What was just read takes the state of the row it belongs to.
                const bool state = is_selected(*object);
                // Marking is by object, before the rows exist. If a database was switched on while
                // its schemas were being read, mark_below() marked the database alone, and its
                // schemas are switched on here.
                for (const auto& child : child_items(object)) mark(child->object.get(), state);
            } catch (const std::exception& e) {
                monitor_.append(Tools::message_line(e.what()) + "\n");
            }
            // Done after a failed read as well, so the waiting list gets an answer either way.
            model->set_items(child_items(object));
            apply_choices();
            update_sensitivity();
        });
}

MetaObjectPtr Dumper::object_of(const Glib::RefPtr<Gtk::TreeListRow>& row) { return ObjectSwitches::object_of(row); }

// The state belongs to the object and not to its row, so it also holds for objects whose row is
// closed or not yet made.
bool Dumper::is_selected(const MetaObject& object) const { return switches_.is_marked(object); }

void Dumper::mark(const MetaObject* object, bool state) { switches_.mark(object, state); }

// Sets an object and what is known below it: a database recurses into its schemas, and a schema
// marks its members directly. Levels not read yet are skipped and take the state in
// load_children().
void Dumper::mark_below(const MetaObjectPtr& object, bool state) {
    mark(object.get(), state);
    // A list still being read takes the state when it arrives.
    if (filling_.count(object.get())) return;
    if (object->type_name() == MetaDatabase::type_name_v) {
        for (const auto& s : *std::static_pointer_cast<MetaDatabase>(object)->get_schemas()) mark_below(s, state);
    } else if (object->type_name() == MetaSchema::type_name_v) {
        for (const auto& m : schema_members(*std::static_pointer_cast<MetaSchema>(object))) mark(m.get(), state);
    }
}

void Dumper::toggle(const Glib::RefPtr<Gtk::TreeListRow>& row, bool state) {
    // ObjectSwitches handles the row; the callback carries the new state down to objects that may
    // have no row showing.
    switches_.toggle(row, state, [this](const MetaObjectPtr& object, bool on) { mark_below(object, on); });
}

// Replaces the choices still waiting. They may be given before initialize() or during a read,
// since apply_choices() runs again after each list arrives. An empty list leaves the proposed file
// name as it was.
void Dumper::choose(std::vector<Choice> objects) {
    choices_ = std::move(objects);
    if (!choices_.empty()) proposed_name_ = choices_.front().name;
    apply_choices();
}

void Dumper::set_rows(bool rows) { rows_switch_->set_active(rows); }

bool Dumper::get_rows() const { return rows_switch_->get_active(); }

// Marks the chosen objects that have a row and opens the rows leading to the others, so a deep
// choice may take several calls. For a table "orders" in schema "public" of database "shop", the
// first call opens "shop", the next, once its schemas are read, opens "public", and the one after
// marks "orders". A choice is removed when matched; an unmatched one waits for the next list.
void Dumper::apply_choices() {
    if (choices_.empty() || !tree_) return;
    using K = Providers::Contract::DBObject;
    // Tells whether the choice lies somewhere under this container. A database choice lies under
    // nothing, a schema choice under its database only. With no schema named, every schema of the
    // database qualifies and is opened.
    const auto below = [](const Choice& c, const MetaObject& object) {
        if (object.type_name() == MetaDatabase::type_name_v) return c.kind != K::Database && c.database == object.get_name();
        return c.kind != K::Database && c.kind != K::Schema && c.database == object.get_database() &&
               (c.schema.empty() || c.schema == object.get_name());
    };
    // Tells whether the row is the choice itself. For a database choice the name field is
    // compared, not the database field.
    const auto is = [](const Choice& c, const MetaObject& object) {
        if (object.type_name() == MetaDatabase::type_name_v) return c.kind == K::Database && c.name == object.get_name();
        if (object.type_name() == MetaSchema::type_name_v)
            return c.kind == K::Schema && c.database == object.get_database() && c.name == object.get_name();
        return c.kind == object.character() && c.database == object.get_database() && c.name == object.get_name();
    };
    // Rows opened here join the flat list after their parent, so the walk reaches them.
    for (guint i = 0; i < tree_->get_n_items() && !choices_.empty(); ++i) {
        auto row = tree_->get_row(i);
        auto object = object_of(row);
        if (!object) continue;
        const bool container = object->type_name() == MetaDatabase::type_name_v || object->type_name() == MetaSchema::type_name_v;
        bool open = false;
        for (auto it = choices_.begin(); it != choices_.end();) {
            if (is(*it, *object)) {
                // A chosen container takes along what has been read below it; what is read later
                // inherits the mark in load_children().
                if (container) mark_below(object, true);
                else mark(object.get(), true);
                // erase() returns the next choice, so the loop goes on without stepping.
                it = choices_.erase(it);
                continue;
            }
            if (container && below(*it, *object)) open = true;
            ++it;
        }
        // The object's row is opened only after all choices were compared, once, however many of
        // them lie below it.
        if (open && !row->get_expanded()) row->set_expanded(true);
    }
    switches_.refresh();
}

// Returns the outermost marked objects: a marked database or schema stands for all of its
// contents, which are not listed again. With "shop" off, its schema "public" on, and two tables on
// in a schema that is off, the result has three entries: "public" and the two tables.
std::vector<Dumper::MetaObjectPtr> Dumper::collect_database_object() const {
    std::vector<MetaObjectPtr> out;
    auto add_marked = [&](const auto& list) {
        for (const auto& o : *list)
            if (is_selected(*o)) out.push_back(o);
    };
    for (const auto& db : databases_) {
        if (is_selected(*db)) {
            out.push_back(db);
            continue;
        }
        // The set is asked first, because an object being filled belongs to the worker and must
        // not be looked into. A database never read has no schemas to visit.
        if (filling_.count(db.get()) || !db->is_filled()) continue;
        for (const auto& schema : *db->get_schemas()) {
            if (is_selected(*schema)) {
                out.push_back(schema);
                continue;
            }
            if (filling_.count(schema.get())) continue;
            add_marked(schema->get_tables());
            add_marked(schema->get_views());
            add_marked(schema->get_functions());
            add_marked(schema->get_procedures());
        }
    }
    return out;
}

// Combines the active switches into one flag value, table and view giving both flags, and shows it
// with the file path. start() calls it for the returned value, so the dump uses what the subtitle
// says.
Tools::DdlKind Dumper::update_expander_title() {
    // The switches in the order of their kinds.
    static const Tools::DdlKind kinds[] = {Tools::DdlKind::database, Tools::DdlKind::schema, Tools::DdlKind::table,
                                           Tools::DdlKind::view, Tools::DdlKind::function};
    Tools::DdlKind chosen = Tools::DdlKind::none;
    for (std::size_t i = 0; i < ddl_switches_.size() && i < std::size(kinds); ++i)
        if (ddl_switches_[i]->get_active()) chosen = chosen | kinds[i];
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(expander_), Tools::format_text(_("SQL file: %s"), get_filepath()).c_str());
    adw_expander_row_set_subtitle(expander_, Tools::format_text(_("DDL: %s"), Tools::ddl_label(chosen)).c_str());
    return chosen;
}

// Open reads hold the start back because start() clones the marked objects, and a worker may still
// be writing to them.
bool Dumper::can_start() const { return connection_ && !get_filepath().empty() && !is_loading(); }

// listing_ covers the database list, filling_ the databases and schemas whose contents are being
// read.
bool Dumper::is_loading() const { return listing_ || !filling_.empty(); }

// The path appears in the title and decides can_start(), so both are brought up to date.
void Dumper::file_changed() {
    update_expander_title();
    update_sensitivity();
}

void Dumper::file_button_clicked() {
    // A dump of chosen objects is named after the first of them.
    if (!proposed_name_.empty()) ask_for_file_named(true, proposed_name_ + ".sql");
    else ask_for_file(true, database_);
}

void Dumper::update_sensitivity() {
    // The worker fills the same metadata objects the tree would fill on expanding.
    repository_->set_sensitive(!is_running());
    ToolWindow::update_sensitivity();
}

void Dumper::start() {
    if (is_running() || !can_start()) return;
    // Switched off before the preparations, so the button cannot be pressed again meanwhile.
    start_->set_sensitive(false);
    Helpers::StyleHelper::update_cursor_with_standard(this, "wait");

    Tools::DumperRunHost::Options options;
    // The worker fills and reads copies: the objects the tree shows stay the window's.
    for (const auto& object : collect_database_object()) options.objects.push_back(object->clone());
    options.ddl = update_expander_title();
    options.rows = get_rows();
    if (auto* item = GTK_STRING_OBJECT(adw_combo_row_get_selected_item(vendor_)))
        options.vendor = gtk_string_object_get_string(item);
    options.file = get_filepath();

    // A fresh record per run: counters, queue and finished flag start clean, and a worker of an
    // earlier run keeps writing only to its own.
    auto progress = ThreadProgress::create();
    {
        std::lock_guard lock(progress->mutex);
        // Counts the collected entries, not what lies below them: a whole database adds 1.
        progress->total = options.objects.size();
    }
    // The callback uses locals by reference and moves the options away, so it must run once,
    // before start() returns. The host gets the same progress record the monitor watches, and
    // replaces the host of the previous run, whose errors are no longer asked for.
    monitor_.launch(progress, [&] {
        host_ = Tools::DumperRunHost::create(std::move(options), connection_, progress);
        host_->start();
    });
    update_sensitivity();
}

} // namespace Tavrin
