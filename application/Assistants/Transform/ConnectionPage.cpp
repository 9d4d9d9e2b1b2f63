/*
 * Lets the user pick a connection, a database and a schema for a source and a target, and keeps
 * the choices in the wizard's option map. Choices cascade: connection_chosen() opens the server,
 * opened() lists its databases, database_chosen() lists the schemas and schema_chosen() stores the
 * last choice. Opening and listing are asynchronous, and each side has counters that a reply must
 * still match, so answers to an earlier choice are dropped. completion_async() writes what is
 * shown back to the map and prepares the job before the wizard goes on.
 */
#include "application/Assistants/Transform/ConnectionPage.hpp"

#include "Providers/Contract/ProviderName.hpp"
#include "Providers/Contract/ServerVendors.hpp"
#include "application/Assistants/Transform/OptionsDialog.hpp"
#include "application/Assistants/Transform/TransformAssistant.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Setting/ILinkSetting.hpp"
#include "core/Foundation/Async.hpp"
#include "services/Business/ConnectionManager.hpp"
#include "services/Helpers/DataHelper.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <glibmm/markup.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

namespace Tavrin::Assistants::Transform {

namespace {

namespace Provider = Providers::Contract::Provider;
using Verdane::Contracts::Database::DBStatus;

// The providers whose structure can be compared.
bool compares_structure(const std::string& provider) {
    for (const auto name : Providers::Contract::ServerVendors::array_structure)
        if (Provider::is(provider, name)) return true;
    return false;
}

// A null list and an index past the end both give an empty string.
std::string text_at(GtkStringList* list, guint index) {
    const char* text = list ? gtk_string_list_get_string(list, index) : nullptr;
    return text ? text : "";
}

std::vector<std::string> texts_of(GtkStringList* list) {
    std::vector<std::string> out;
    const guint n = g_list_model_get_n_items(G_LIST_MODEL(list));
    for (guint i = 0; i < n; ++i) out.push_back(text_at(list, i));
    return out;
}

// Empty means that nothing is selected, which is also the case for an empty list; callers test for
// it before they store a name.
std::string selected_text(AdwComboRow* combo, GtkStringList* list) {
    const guint index = adw_combo_row_get_selected(combo);
    if (index == GTK_INVALID_LIST_POSITION || index >= g_list_model_get_n_items(G_LIST_MODEL(list))) return {};
    return text_at(list, index);
}

// Replaces the whole list in one change.
void replace_all(GtkStringList* list, const std::vector<std::string>& texts) {
    std::vector<const char*> pointers;
    // The pointers borrow from `texts`, which outlives the call; the string list makes its own
    // copies.
    for (const auto& t : texts) pointers.push_back(t.c_str());
    // The splice expects a null at the end. With no texts the array holds just that null, and the
    // list is emptied.
    pointers.push_back(nullptr);
    gtk_string_list_splice(list, 0, g_list_model_get_n_items(G_LIST_MODEL(list)), pointers.data());
}

// With equal texts the first one wins, so two connections of the same title both resolve to the
// upper one.
guint find_text(GtkStringList* list, const std::string& text) {
    const guint n = g_list_model_get_n_items(G_LIST_MODEL(list));
    for (guint i = 0; i < n; ++i)
        if (text_at(list, i) == text) return i;
    return GTK_INVALID_LIST_POSITION;
}

void list_failed(Gtk::Widget* page, const std::exception& e) {
    gchar* text = g_strdup_printf(_("Load database failed: %s"), e.what());
    Dialogs::MessageBox::error(page, text);
    g_free(text);
}

// The value labels parse markup, so a title such as R&D has to be escaped or it would not be
// shown.
std::string bold(const std::string& text) { return "<b>" + Glib::Markup::escape_text(text) + "</b>"; }

// "Source information": a heading and the five rows; returns the value labels.
std::array<Gtk::Label*, 5> information_grid(Gtk::Box& box, const char* heading) {
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_row_spacing(5);
    grid->set_column_spacing(10);
    grid->set_hexpand(true);
    auto* title = Gtk::make_managed<Gtk::Label>(heading);
    title->add_css_class("heading");
    title->set_halign(Gtk::Align::START);
    grid->attach(*title, 0, 0, 2, 1);
    // N_() only marks the names for translation; _() translates them in the loop. Their order is
    // the one show_labels() and information() index by.
    const char* names[] = {N_("Connection type"), N_("Connection name"), N_("Host"), N_("Port"), N_("Server version")};
    std::array<Gtk::Label*, 5> values{};
    for (int i = 0; i < 5; ++i) {
        auto* name = Gtk::make_managed<Gtk::Label>(_(names[i]));
        name->set_halign(Gtk::Align::START);
        name->add_css_class("dim-label");
        auto* value = Gtk::make_managed<Gtk::Label>("-");
        value->set_halign(Gtk::Align::START);
        value->set_use_markup(true);
        value->set_selectable(true);
        value->set_ellipsize(Pango::EllipsizeMode::END);
        // The null ends the list of labelling widgets and the -1 ends the list of relations. The
        // link lets a screen reader announce the name with its value.
        gtk_accessible_update_relation(GTK_ACCESSIBLE(value->gobj()), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                       name->gobj(), nullptr, -1);
        // Row 0 is the heading, so value i sits in grid row i + 1.
        grid->attach(*name, 0, i + 1);
        grid->attach(*value, 1, i + 1);
        values[static_cast<std::size_t>(i)] = value;
    }
    box.append(*grid);
    return values;
}

} // namespace

ConnectionPage::ConnectionPage(TransformAssistant& wizard) : BasePage(wizard), wizard_(wizard) {
    title_ = _("Connections");
    auto builder = Widgets::tool_builder("/app/ui/Assistants/Transform/connection.ui");
    append(*builder->get_widget<Gtk::Box>("connection_page"));
    const char* names[2] = {"source", "target"};
    for (int i = 0; i < 2; ++i) {
        auto& s = sides_[static_cast<std::size_t>(i)];
        const std::string n = names[i];
        s.connection = ADW_COMBO_ROW(builder->get_object("combo_" + n + "_connection")->gobj());
        s.database = ADW_COMBO_ROW(builder->get_object("combo_" + n + "_database")->gobj());
        s.schema = ADW_COMBO_ROW(builder->get_object("combo_" + n + "_schema")->gobj());
        s.connections = gtk_string_list_new(nullptr);
        s.database_list = gtk_string_list_new(nullptr);
        s.schema_list = gtk_string_list_new(nullptr);
        // The rows hold the lists from now on.
        adw_combo_row_set_model(s.connection, G_LIST_MODEL(s.connections));
        adw_combo_row_set_model(s.database, G_LIST_MODEL(s.database_list));
        adw_combo_row_set_model(s.schema, G_LIST_MODEL(s.schema_list));
        // The pointers kept in `s` are borrowed from here on: they stay valid as long as the rows
        // keep these models.
        g_object_unref(s.connections);
        g_object_unref(s.database_list);
        g_object_unref(s.schema_list);
        const Side which = static_cast<Side>(i);
        // `quiet` is set while the page itself refills or selects. Without the test, replacing a
        // list would count as a choice by the user and start the cascade with an entry nobody
        // picked.
        Glib::wrap(GTK_WIDGET(s.connection))->connect_property_changed("selected", [this, which] {
            if (!side(which).quiet && !closed_) connection_chosen(which);
        });
        Glib::wrap(GTK_WIDGET(s.database))->connect_property_changed("selected", [this, which] {
            if (!side(which).quiet && !closed_) database_chosen(which);
        });
        Glib::wrap(GTK_WIDGET(s.schema))->connect_property_changed("selected", [this, which] {
            if (!side(which).quiet && !closed_) schema_chosen(which);
        });
    }
    auto* information = builder->get_widget<Gtk::Box>("box_information");
    sides_[0].labels = information_grid(*information, _("Source information"));
    information->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL));
    sides_[1].labels = information_grid(*information, _("Target information"));
    builder->get_widget<Gtk::Button>("button_switch")->signal_clicked().connect([this] { switch_sides(); });
    load_ = builder->get_widget<Gtk::Button>("button_load");
    load_->signal_clicked().connect([this] { wizard_.load(); });
    options_ = builder->get_widget<Gtk::Button>("button_customize");
    options_->signal_clicked().connect([this] { OptionsDialog::create(wizard_)->present(); });
    wizard_.signal_changed().connect([this] { profile_loaded(); });
}

ConnectionPage::~ConnectionPage() = default;

// Raising the counters makes a server that is still being opened look outdated, so its reply
// closes the connection instead of giving it to the wizard.
void ConnectionPage::closing() {
    closed_ = true;
    ++sides_[0].opening;
    ++sides_[1].opening;
}

ConnectionPage::IConnectionPtr ConnectionPage::connection_of(Side s) const {
    return s == Side::Source ? wizard_.get_server_source() : wizard_.get_server_target();
}

void ConnectionPage::set_connection_of(Side s, const IConnectionPtr& connection) {
    if (s == Side::Source) wizard_.set_server_source(connection);
    else wizard_.set_server_target(connection);
}

// For the target's schema the key is OPTION|TARGET|SCHEMA.
std::string ConnectionPage::key(Side s, const char* item) const {
    return std::string("OPTION|") + (s == Side::Source ? "SOURCE" : "TARGET") + "|" + item;
}

// The row notifies during the call, so the flag covers the handler. A caller that wants the
// cascade has to run the matching handler itself afterwards.
void ConnectionPage::select_quietly(AdwComboRow* combo, SideState& state, unsigned index) {
    state.quiet = true;
    adw_combo_row_set_selected(combo, index);
    state.quiet = false;
}

// Records and titles keep the same order, so the selected index of the row is also the index of
// the record.
void ConnectionPage::fill_connections(Side s, const std::vector<Providers::Contract::ServerSettingPtr>& records) {
    auto& state = side(s);
    state.records = records;
    std::vector<std::string> titles;
    for (const auto& r : records) titles.push_back(r->get_title());
    state.quiet = true;
    replace_all(state.connections, titles);
    state.quiet = false;
}

void ConnectionPage::initialize() {
    const auto& tab = wizard_.get_tab_record();
    const auto& links = wizard_.get_links();
    const auto servers = links ? links->get_servers() : std::vector<Providers::Contract::ServerSettingPtr>();
    std::vector<Providers::Contract::ServerSettingPtr> sources;
    std::vector<Providers::Contract::ServerSettingPtr> targets;
    // In Transfer mode the targets are all servers behind an empty entry. In the other modes the
    // list stays empty here and is filled from the chosen source by fill_targets_like_source().
    const auto mode = wizard_.get_mode();
    // The empty entry: no target.
    if (mode == TransformMode::Transfer)
        targets.push_back(Providers::Contract::ServerSetting::create_with_provider(std::string(Provider::unknown)));
    guint preselect = 0;
    for (const auto& record : servers) {
        if (mode == TransformMode::SynchronizeStructure && !compares_structure(record->get_provider())) continue;
        // The size before the push is the index this record is about to get. With three servers of
        // which the second is skipped and the third is the tab's, the size is 1 and preselect
        // becomes 1. Without a match it stays 0, the first source.
        if (tab && record->get_uuid() == tab->get_uuid() && Provider::is(record->get_provider(), tab->get_provider()))
            preselect = static_cast<guint>(sources.size());
        sources.push_back(record);
        if (mode == TransformMode::Transfer) targets.push_back(record);
    }
    fill_connections(Side::Source, sources);
    fill_connections(Side::Target, targets);
    // In Transfer mode entry 0 is the empty one, so no target server is opened until the user
    // picks one.
    select_quietly(side(Side::Target).connection, side(Side::Target), 0);
    state_ = PageState::Initialized;
    if (!sources.empty()) {
        select_quietly(side(Side::Source).connection, side(Side::Source), preselect);
        // The selection above was quiet, so the handler is run by hand to open the server and,
        // outside Transfer mode, to fill the targets.
        connection_chosen(Side::Source);
    }
}

// Keeps the servers of the source's provider, the source itself included. It is called from
// connection_chosen() for the source and calls it again for the target; the nesting ends there, as
// the target's call does not come back here.
void ConnectionPage::fill_targets_like_source() {
    const auto& sources = side(Side::Source).records;
    const guint index = adw_combo_row_get_selected(side(Side::Source).connection);
    // The value for "nothing selected" is the largest guint, so this one test covers it as well.
    if (index >= sources.size()) return;
    const std::string provider = sources[index]->get_provider();
    std::vector<Providers::Contract::ServerSettingPtr> targets;
    if (const auto& links = wizard_.get_links())
        for (const auto& record : links->get_servers())
            if (Provider::is(record->get_provider(), provider)) targets.push_back(record);
    fill_connections(Side::Target, targets);
    select_quietly(side(Side::Target).connection, side(Side::Target), 0);
    // The list has no empty entry: what it shows is opened (a single choice could not be made).
    connection_chosen(Side::Target);
}

void ConnectionPage::connection_chosen(Side s) {
    auto& state = side(s);
    // The captured number identifies this choice. Raising the two listing counters as well drops
    // database and schema lists still on their way from the previous server.
    const unsigned generation = ++state.opening;
    ++state.listing;
    ++state.schema_listing;
    // The wizard has no server for this side until the new one is open, so completion_async()
    // refuses to go on meanwhile.
    set_connection_of(s, nullptr);
    const guint index = adw_combo_row_get_selected(state.connection);
    auto record = index < state.records.size() ? state.records[index] : nullptr;
    // The source decides which targets are possible, so a new source also replaces the target list
    // and opens its first entry, even if the source then fails to open.
    if (s == Side::Source && wizard_.get_mode() != TransformMode::Transfer) fill_targets_like_source();
    if (!record) return;
    // The empty entry means no target: nothing is opened and there are no target options to
    // customize.
    if (s == Side::Target && Provider::is(record->get_provider(), Provider::unknown)) {
        options_->set_sensitive(false);
        return;
    }
    // Each request is counted here and counted off in its reply, whether that reply is used or
    // not.
    ++state.pending;
    std::weak_ptr<int> alive = alive_;
    auto registry = wizard_.get_registry();
    // The reply holds the registry itself, because it must fetch and close the connection even
    // when the page no longer exists.
    registry->open_async(
        record, false, [this, alive, s, generation, registry](const Verdane::AsyncResultPtr& result) {
            IConnectionPtr connection;
            std::string error;
            try {
                connection = registry->open_finish(result);
            } catch (const std::exception& e) {
                error = e.what();
            }
            // The wizard closed or the user chose again meanwhile: what came is nobody's.
            if (alive.expired() || generation != side(s).opening) {
                TransformAssistant::close_in_background(std::move(connection));
                // An outdated request was counted too, so it is taken off; leaving it would keep
                // is_busy() true for good.
                if (!alive.expired()) --side(s).pending;
                return;
            }
            --side(s).pending;
            if (!error.empty()) {
                Dialogs::MessageBox::error(this, error);
                return;
            }
            // An opening can end without an exception and still give no usable connection, so the
            // status is tested as well.
            if (!connection || connection->get_status() != DBStatus::Opened) {
                TransformAssistant::close_in_background(std::move(connection));
                if (s == Side::Target) options_->set_sensitive(false);
                Dialogs::MessageBox::error(this, _("Failed to open connection"));
                return;
            }
            opened(s, connection);
        });
}

void ConnectionPage::show_labels(Side s, const IConnectionPtr& connection) {
    auto& labels = side(s).labels;
    auto server = connection->get_server();
    // The saved record is preferred for the labels; the connection's own server settings stand in
    // when there is none, and with neither the labels keep their earlier text.
    auto record = server ? server->get_saved_record() : nullptr;
    if (!record) record = server;
    if (!record) return;
    labels[0]->set_markup(bold(record->get_provider()));
    labels[1]->set_markup(bold(record->get_title()));
    labels[2]->set_markup(bold(record->get_host()));
    labels[3]->set_markup(bold(std::to_string(record->get_port())));
    labels[4]->set_markup(bold(connection->get_version()));
}

void ConnectionPage::opened(Side s, const IConnectionPtr& connection) {
    // This comes first because list_databases() reads the connection back from the wizard.
    set_connection_of(s, connection);
    show_labels(s, connection);
    if (s == Side::Target) options_->set_sensitive(true);
    list_databases(s);
}

void ConnectionPage::list_databases(Side s) {
    auto connection = connection_of(s);
    if (!connection) return;
    auto& state = side(s);
    // A second listing for the same server outdates the first, so whichever reply arrives last,
    // only the newest request fills the row.
    const unsigned generation = ++state.listing;
    ++state.pending;
    std::weak_ptr<int> alive = alive_;
    Helpers::DataHelper::list_databases_async(connection, [this, alive, s, generation](const Verdane::AsyncResultPtr& result) {
        if (alive.expired()) return;
        auto& state = side(s);
        // Counted off before the outdated test, so that a dropped reply also ends its request.
        --state.pending;
        if (generation != state.listing) return;
        std::map<std::string, std::string> names;
        try {
            names = Helpers::DataHelper::list_databases_finish(result);
        } catch (const std::exception& e) {
            list_failed(this, e);
            return;
        }
        std::vector<std::string> texts;
        // The row shows the keys of the map, which come in sorted order.
        for (const auto& entry : names) texts.push_back(entry.first);
        // take_list() selects quietly, so the next step is called here. An empty list returns
        // false and the cascade ends.
        if (take_list(s, state.database, state.database_list, texts, "DATABASE")) database_chosen(s);
    });
}

bool ConnectionPage::take_list(Side s, AdwComboRow* combo, GtkStringList* list, const std::vector<std::string>& names,
                               const char* item) {
    auto& state = side(s);
    // Replacing the entries can move the row's selection, which must not count as a choice.
    state.quiet = true;
    replace_all(list, names);
    state.quiet = false;
    if (names.empty()) return false;
    // What the map names already (a loaded profile) is taken over the first.
    guint index = 0;
    // With the list a, b, c and b in the map the index becomes 1; a name the server does not have
    // leaves it at 0.
    if (auto wanted = wizard_.get_option_map()->get(key(s, item))) {
        const guint found = find_text(list, *wanted);
        if (found != GTK_INVALID_LIST_POSITION) index = found;
    }
    select_quietly(combo, state, index);
    return true;
}

void ConnectionPage::database_chosen(Side s) {
    auto& state = side(s);
    const std::string database = selected_text(state.database, state.database_list);
    // Raised before the empty test, so a schema list still on its way is dropped even when no
    // database is selected now.
    const unsigned generation = ++state.schema_listing;
    if (database.empty()) return;
    wizard_.get_option_map()->set(key(s, "DATABASE"), database);
    // A target database is enough to complete the page; whether both servers are open is tested
    // later in completion_async().
    if (s == Side::Target) state_ = PageState::Completed;
    auto connection = connection_of(s);
    if (!connection) return;
    // The counter starts at the request and not at the reply, so the page counts as busy while the
    // server is asked.
    ++state.pending;
    std::weak_ptr<int> alive = alive_;
    Helpers::DataHelper::list_schemas_async(
        connection, database, [this, alive, s, generation](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            auto& state = side(s);
            --state.pending;
            if (generation != state.schema_listing) return;
            std::vector<std::string> names;
            try {
                names = Helpers::DataHelper::list_schemas_finish(result);
            } catch (const std::exception& e) {
                list_failed(this, e);
                return;
            }
            // The schema row is filled by the same rule as the database row, so a schema named in
            // the map is preferred over the first.
            if (take_list(s, state.schema, state.schema_list, names, "SCHEMA")) schema_chosen(s);
        });
}

void ConnectionPage::schema_chosen(Side s) {
    auto& state = side(s);
    const std::string schema = selected_text(state.schema, state.schema_list);
    if (!schema.empty()) wizard_.get_option_map()->set(key(s, "SCHEMA"), schema);
}

// Compares the map with the rows from the connection down and acts on the first difference it can
// apply. The levels below need no work here: their lists are fetched anew and take_list() selects
// the names from the map. If only the database differs, the server stays open and just the schemas
// are listed again.
void ConnectionPage::profile_loaded() {
    const auto& map = wizard_.get_option_map();
    // The source comes first because, outside Transfer mode, choosing it rebuilds the target list
    // in which the target's connection is then looked up.
    for (Side s : {Side::Source, Side::Target}) {
        auto& state = side(s);
        auto channel = map->get(key(s, "CHANNEL"));
        if (channel && *channel != selected_text(state.connection, state.connections)) {
            const guint found = find_text(state.connections, *channel);
            if (found != GTK_INVALID_LIST_POSITION) {
                // Its lists take the profile's database and schema once they arrive.
                select_quietly(state.connection, state, found);
                connection_chosen(s);
                continue;
            }
        }
        auto database = map->get(key(s, "DATABASE"));
        if (database && *database != selected_text(state.database, state.database_list)) {
            const guint found = find_text(state.database_list, *database);
            if (found != GTK_INVALID_LIST_POSITION) {
                select_quietly(state.database, state, found);
                database_chosen(s);
                continue;
            }
        }
        auto schema = map->get(key(s, "SCHEMA"));
        if (schema && *schema != selected_text(state.schema, state.schema_list)) {
            const guint found = find_text(state.schema_list, *schema);
            // The map holds this schema already, so the quiet selection needs no handler.
            if (found != GTK_INVALID_LIST_POSITION) select_quietly(state.schema, state, found);
        }
    }
    state_ = PageState::Completed;
}

void ConnectionPage::switch_sides() {
    auto& source = side(Side::Source);
    auto& target = side(Side::Target);
    // Read before anything changes: choosing the new source can replace the target list and its
    // selection.
    const std::string from = selected_text(source.connection, source.connections);
    const guint target_index = adw_combo_row_get_selected(target.connection);
    if (target_index >= target.records.size() ||
        Provider::is(target.records[target_index]->get_provider(), Provider::unknown))
        return;
    const std::string to = target.records[target_index]->get_title();
    // The target's connection must exist among the sources; otherwise nothing is switched.
    const guint new_source = find_text(source.connections, to);
    if (new_source == GTK_INVALID_LIST_POSITION) return;
    // The two sides' databases and schemas change places too.
    const auto& map = wizard_.get_option_map();
    // Both values are read before either is written. If the source has database a and the target
    // has none, the target gets a and the source's key is erased. This must precede the two
    // choices below, since the lists they fetch take their selection from the map.
    for (const char* item : {"DATABASE", "SCHEMA"}) {
        auto a = map->get(key(Side::Source, item));
        auto b = map->get(key(Side::Target, item));
        if (b) map->set(key(Side::Source, item), *b);
        else map->erase(key(Side::Source, item));
        if (a) map->set(key(Side::Target, item), *a);
        else map->erase(key(Side::Target, item));
    }
    select_quietly(source.connection, source, new_source);
    connection_chosen(Side::Source);
    // Looked up only now because, outside Transfer mode, the call above has rebuilt the target
    // list and begun to open its first entry. The choice below outdates that opening, and its
    // reply closes the connection.
    const guint new_target = find_text(target.connections, from);
    if (new_target != GTK_INVALID_LIST_POSITION) {
        select_quietly(target.connection, target, new_target);
        connection_chosen(Side::Target);
    }
}

// `proceed` is called at once when the answer is known and after the worker's reply otherwise. It
// is not called when the page is gone by then.
void ConnectionPage::completion_async(std::function<void(bool)> proceed) {
    const auto& map = wizard_.get_option_map();
    // What the rows show is written to the map once more. The connection's title is stored only
    // here, as connection_chosen() does not write CHANNEL; profile_loaded() looks for it under
    // that key. Empty selections are not written.
    for (Side s : {Side::Source, Side::Target}) {
        auto& state = side(s);
        const guint index = adw_combo_row_get_selected(state.connection);
        if (index < state.records.size()) map->set(key(s, "CHANNEL"), state.records[index]->get_title());
        const std::string database = selected_text(state.database, state.database_list);
        if (!database.empty()) map->set(key(s, "DATABASE"), database);
        const std::string schema = selected_text(state.schema, state.schema_list);
        if (!schema.empty()) map->set(key(s, "SCHEMA"), schema);
    }
    // A server is null while it is being opened, after a failed opening and for the empty target
    // entry, so a selected row alone is not enough.
    if (!wizard_.get_server_source() || !wizard_.get_server_target()) {
        Dialogs::MessageBox::error(this, _("Choose a source and a target connection that are open."));
        proceed(false);
        return;
    }
    OptionsDialog::make_options_as_default(wizard_);
    auto job = wizard_.get_transformer();
    // Without a job there is nothing to prepare, and the page completes at once.
    if (!job) {
        BasePage::completion();
        proceed(true);
        return;
    }
    // Preparing may read the servers: on a worker, Next waits.
    set_cursor("wait");
    std::weak_ptr<int> alive = alive_;
    // The worker captures the job and not the page, which may be destroyed while the servers are
    // read.
    Verdane::Async::run<bool>(
        std::make_shared<int>(0),
        [job] {
            job->initialize();
            return true;
        },
        [this, alive, proceed](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            set_cursor("default");
            try {
                // The value itself says nothing; it is asked for because this is where a failure
                // of initialize() comes out as an exception.
                result->value<bool>();
            } catch (const std::exception& e) {
                gchar* text = g_strdup_printf(_("The job could not be prepared: %s"), e.what());
                Dialogs::MessageBox::error(this, text);
                g_free(text);
                proceed(false);
                return;
            }
            BasePage::completion();
            proceed(true);
        });
}

// These three copy the rows as they are now, so a list is empty until its first reply has arrived.
std::vector<std::string> ConnectionPage::connection_titles(Side s) const { return texts_of(side(s).connections); }
std::vector<std::string> ConnectionPage::databases(Side s) const { return texts_of(side(s).database_list); }
std::vector<std::string> ConnectionPage::schemas(Side s) const { return texts_of(side(s).schema_list); }
std::string ConnectionPage::selected_connection(Side s) const {
    return selected_text(side(s).connection, side(s).connections);
}
std::string ConnectionPage::selected_database(Side s) const {
    return selected_text(side(s).database, side(s).database_list);
}
std::string ConnectionPage::selected_schema(Side s) const { return selected_text(side(s).schema, side(s).schema_list); }

// Rows 0 to 4 are type, name, host, port and version. The text comes back with its bold markup,
// and it is "-" until a connection has been shown.
std::string ConnectionPage::information(Side s, int row) const {
    if (row < 0 || row >= 5) return {};
    return side(s).labels[static_cast<std::size_t>(row)]->get_label();
}

bool ConnectionPage::choose(Side s, AdwComboRow* combo, GtkStringList* list, const std::string& text,
                            void (ConnectionPage::*chosen)(Side)) {
    // The text is looked up in the list as it stands. A database or schema whose list has not
    // arrived gives false, and nothing changes.
    const guint index = find_text(list, text);
    if (index == GTK_INVALID_LIST_POSITION) return false;
    // Choosing what is chosen already runs its handler too, as picking it again in the row would.
    if (index == adw_combo_row_get_selected(combo)) (this->*chosen)(s);
    else adw_combo_row_set_selected(combo, index);
    return true;
}

bool ConnectionPage::choose_connection(Side s, const std::string& title) {
    return choose(s, side(s).connection, side(s).connections, title, &ConnectionPage::connection_chosen);
}

bool ConnectionPage::choose_database(Side s, const std::string& name) {
    return choose(s, side(s).database, side(s).database_list, name, &ConnectionPage::database_chosen);
}

bool ConnectionPage::choose_schema(Side s, const std::string& name) {
    return choose(s, side(s).schema, side(s).schema_list, name, &ConnectionPage::schema_chosen);
}

// Counts openings and listings, not the preparation of the job in completion_async(). A reply that
// leads to a further request counts it before returning, so the main loop sees no idle gap between
// the steps of a cascade.
bool ConnectionPage::is_busy() const { return sides_[0].pending > 0 || sides_[1].pending > 0; }

} // namespace Tavrin::Assistants::Transform
