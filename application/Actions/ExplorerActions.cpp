/*
 * Registers the explorer's commands and runs them against the object list of the current
 * workspace. A command looks that list up when it runs, reads its listing and selected rows, and
 * passes them either to the object commands or to database work on a worker. Questions and the
 * folder dialog answer later through callbacks, so drops and renames capture their targets by
 * value first, while a dump reads the selection once a folder is chosen. Results return on the
 * main loop, where failures are shown and a drop, truncation or rename lists the objects again.
 */
#include "application/Actions/ExplorerActions.hpp"
#include "Providers/Contract/ProviderName.hpp"

#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ObjectCommands.hpp"
#include "application/Dialogs/ObjectQuestions.hpp"
#include "application/Actions/ObjectSource.hpp"
#include "application/Actions/Targets.hpp"
#include "application/Contracts/Ide/IRepository.hpp"
#include "application/Contracts/Ide/IWorkspace.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "application/Objects/ExplorerView.hpp"
#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Contracts/Ide/IWorkbench.hpp"
#include "Providers/Contract/Threads.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Helpers/SqlQuote.hpp"

#include <gdkmm/clipboard.h>
#include <giomm/file.h>
#include <giomm/simpleaction.h>
#include <glib/gi18n-lib.h>
#include <glibmm/miscutils.h>
#include <gtk/gtk.h>

#include <algorithm>

namespace Tavrin::Actions {

using Objects::ExplorerView;
namespace Sql = Verdane::Helpers::Sql;

namespace {

// Ties an action name to the kind it lists and the icon handed on with it. The constructor copies
// each entry into a handler, and such a copy holds only the pointers, so both strings must live as
// long as the action group; literals do.
struct KindSwitch {
    const char* name;
    Providers::Contract::DBObject kind;
    const char* icon;
};

using K = Providers::Contract::DBObject;
// The constructor adds one action per row, so a new row is all that a new switch needs. These
// names share one group with the fixed commands such as "open" or "source" and must not repeat
// them.
const KindSwitch kind_switches[] = {
    {"aggregate", K::Aggregate, "tavrin-object-aggregate"},
    {"cast", K::Cast, "tavrin-object-cast"},
    {"conversion", K::Conversion, "tavrin-object-conversion"},
    {"database", K::Database, "tavrin-object-database"},
    {"domain", K::Domain, "tavrin-object-domain"},
    {"event", K::Event, "tavrin-object-event"},
    {"server", K::Server, "tavrin-object-server"},
    {"function", K::Function, "tavrin-object-function"},
    {"index", K::Index, "tavrin-object-index"},
    {"language", K::Language, "tavrin-object-language"},
    {"materialized", K::Materialized, "tavrin-object-materialized"},
    {"operator", K::Operator, "tavrin-object-operator"},
    {"class", K::Class, "tavrin-object-class"},
    {"package", K::Package, "tavrin-object-package"},
    {"procedure", K::Procedure, "tavrin-object-procedure"},
    {"role", K::Role, "tavrin-object-role"},
    {"routine", K::Routine, "tavrin-object-routine"},
    {"schema", K::Schema, "tavrin-object-schema"},
    {"sequence", K::Sequence, "tavrin-object-sequence"},
    {"type", K::Type, "tavrin-object-type"},
    {"table", K::Table, "tavrin-object-table"},
    {"tablespace", K::Tablespace, "tavrin-object-tablespace"},
    {"trigger", K::Trigger, "tavrin-object-trigger"},
    {"user", K::User, "tavrin-object-user"},
    {"view", K::View, "tavrin-object-view"},
};

// An object of the listing as the user reads it in a question or an alert.
std::string shown_name(const ExplorerView::Listing& listing, const std::string& name) {
    // The database takes the schema's place when the listing has no schema: with database "shop"
    // and an empty schema, "shop" is passed along with the object's name.
    return Dialogs::shown_name(listing.kind, listing.schema.empty() ? listing.database : listing.schema, name);
}

} // namespace

// Built on the first call and shared afterwards. The names must match the entries of the
// constructor, which looks each one up to turn it off.
const std::vector<std::string>& ExplorerActions::waiting_actions() {
    // Append and edit wait for a listing of a kind with a designer, rename for one selected row of
    // a kind the server renames (the explorer turns them on); attaching is SQLite's, which has no
    // driver yet.
    static const std::vector<std::string> names{"append", "append-function", "append-procedure", "edit", "rename",
                                                "attach", "detach"};
    return names;
}

// The handlers capture this, so the object must outlive the actions in its group. Registering
// comes before disabling, because an action can be looked up only once it is in the group.
ExplorerActions::ExplorerActions() {
    name_ = "explorer";
    title_ = _("Object explorer");
    description_ = _("Object explorer actions");

    // Turns a member function without parameters into a handler; the variant that comes with the
    // activation is dropped. Commands that need an argument have their own lambda below.
    const auto run = [this](void (ExplorerActions::*command)()) {
        return [this, command](const Glib::VariantBase&) { (this->*command)(); };
    };
    // Several pairs share one method and differ only in the flag, such as "realname" and
    // "fullname". The numbers 0, 1 and 2 given to select() have their meaning there and must
    // change together with it.
    std::vector<ActionEntry> entries{
        {"append", run(&ExplorerActions::append)},
        {"append-function", [this](const Glib::VariantBase&) { append_routine(true); }},
        {"append-procedure", [this](const Glib::VariantBase&) { append_routine(false); }},
        {"realname", [this](const Glib::VariantBase&) { copy_names(false); }},
        {"fullname", [this](const Glib::VariantBase&) { copy_names(true); }},
        {"delete", run(&ExplorerActions::delete_objects)},
        {"dump_all", [this](const Glib::VariantBase&) { dump(true); }},
        {"dump_structure", [this](const Glib::VariantBase&) { dump(false); }},
        {"attach", run(&ExplorerActions::action_object_attach)},
        {"detach", run(&ExplorerActions::action_object_detach)},
        {"edit", run(&ExplorerActions::edit)},
        {"open", run(&ExplorerActions::open)},
        {"query", run(&ExplorerActions::query)},
        {"refresh", run(&ExplorerActions::refresh)},
        {"rename", run(&ExplorerActions::rename)},
        {"all", [this](const Glib::VariantBase&) { select(0); }},
        {"none", [this](const Glib::VariantBase&) { select(1); }},
        {"inverse", [this](const Glib::VariantBase&) { select(2); }},
        {"source", run(&ExplorerActions::source)},
        {"truncate", run(&ExplorerActions::truncate)},
    };
    for (const auto& entry : kind_switches)
        entries.push_back({entry.name, [this, entry](const Glib::VariantBase&) {
                               // The capture copies the row although the loop variable is a
                               // reference, so kind and icon stay with the handler after the loop.
                               action_explorer_switcher(entry.kind, entry.icon);
                           }});
    add_action_entries(entries);
    for (const auto& action : waiting_actions())
        if (auto simple = std::dynamic_pointer_cast<Gio::SimpleAction>(get_group()->lookup_action(action)))
            simple->set_enabled(false);
}

// Null as long as no manager is set, the manager has no workbench, or the workbench has no
// workspace. It is asked anew on each call, so a callback that ends later may get another
// workspace than the command started with.
Contracts::Ide::IWorkspace* ExplorerActions::workspace() const {
    Contracts::Ide::IWorkbench* window = get_manager() ? get_manager()->get_workbench() : nullptr;
    return window ? window->get_workspace() : nullptr;
}

// May be null when the workspace has gone by the time a background result arrives; the dialogs are
// then called with no parent widget.
Gtk::Widget* ExplorerActions::alert_parent() const {
    auto* space = workspace();
    return space ? space->get_widget() : nullptr;
}

// The command's name serves only the log text. A non-null result also proves that workspace() is
// not null, which is why callers dereference the workspace without testing it again.
ExplorerView* ExplorerActions::explorer(const char* command) const {
    auto* space = workspace();
    auto* view = space ? dynamic_cast<ExplorerView*>(space->get_explorer()) : nullptr;
    if (!view) g_critical("explorer.%s: the workspace has no object explorer", command);
    return view;
}

// Copies the first two columns of each selected row as text, so the result does not depend on the
// rows staying in the list. The second column's meaning varies with the kind: for an index it is
// the table, elsewhere exact_kind() reads it to narrow the listing's kind.
std::vector<ExplorerActions::Target> ExplorerActions::selected(const ExplorerView& explorer) {
    std::vector<Target> out;
    for (const auto& row : explorer.selected_rows())
        out.push_back({DataGrid::IGridable::get_string_by_index(row, 0), DataGrid::IGridable::get_string_by_index(row, 1)});
    return out;
}

// Brings the explorer to the front, then lists another kind in the same database and schema as
// before.
void ExplorerActions::action_explorer_switcher(DBObject kind, const std::string& icon) {
    auto* view = explorer("switcher");
    if (!view) return;
    workspace()->show_worksheet(view);
    const auto& listing = view->get_listing();
    // Copies, because the names may be replaced just below.
    std::string database = listing.database, schema = listing.schema;
    // Before the first listing: the names the page was opened on.
    if (listing.kind == K::Unknown) database = view->get_database(), schema = view->get_schema();
    view->load_objects(database, schema, kind, icon);
}

void ExplorerActions::refresh() {
    if (auto* view = explorer("refresh")) view->refresh();
}

void ExplorerActions::select(int how) {
    auto* view = explorer("select");
    if (!view) return;
    using How = ExplorerView::Selecting;
    // 0 selects all, 1 none, and every other number inverts the selection.
    view->select(how == 0 ? How::all : how == 1 ? How::none : How::inverse);
}

// Puts one name per line on the clipboard, with no line break after the last. With schema "public"
// and rows a and b the full form gives "public.a" and "public.b" on two lines. Names go in as
// listed, without SQL quoting. An empty selection leaves the clipboard as it was.
void ExplorerActions::copy_names(bool full) {
    auto* view = explorer(full ? "fullname" : "realname");
    if (!view) return;
    const auto targets = selected(*view);
    if (targets.empty()) return;
    std::string text;
    for (const auto& t : targets) {
        if (!text.empty()) text += "\n";
        text += full ? view->get_listing().schema + "." + t.name : t.name;
    }
    view->get_clipboard()->set_text(text);
}

// Opens the designer for the listed kind with an empty object name, since there is no object to
// load yet.
void ExplorerActions::append() {
    auto* view = explorer("append");
    if (!view) return;
    const auto& listing = view->get_listing();
    design_object(*workspace(), listing.kind, listing.database, listing.schema, "");
}

// Works on exactly one row. For an index the designer gets the table as the object and the index
// as an extra name: a row with "idx_a" and "orders" passes "orders" first and "idx_a" last.
void ExplorerActions::edit() {
    auto* view = explorer("edit");
    if (!view) return;
    const auto targets = selected(*view);
    if (targets.size() != 1) return;
    const auto& listing = view->get_listing();
    // An index's row holds its table second.
    if (listing.kind == Providers::Contract::DBObject::Index)
        design_object(*workspace(), listing.kind, listing.database, listing.schema, targets.front().second,
                      targets.front().name);
    else
        design_object(*workspace(), Mixin::IExploration::exact_kind(listing.kind, targets.front().second),
                      listing.database, listing.schema, targets.front().name);
}

// The kind comes from the command and not from the listing, so both commands name a definite kind
// whatever the explorer lists.
void ExplorerActions::append_routine(bool function) {
    auto* view = explorer(function ? "append-function" : "append-procedure");
    if (!view) return;
    const auto& listing = view->get_listing();
    design_object(*workspace(), function ? Providers::Contract::DBObject::Function : Providers::Contract::DBObject::Procedure,
                  listing.database, listing.schema, "");
}

// Opens the selected objects in order and stops at the first one that open_object() turns down: if
// the second of three fails, the first stays open and the third is not tried.
void ExplorerActions::open() {
    auto* view = explorer("open");
    if (!view) return;
    // Held by value, so the whole loop works with one listing even if opening an object affects
    // the explorer.
    const auto listing = view->get_listing();
    for (const auto& t : selected(*view)) {
        if (!open_object(*workspace(), view->get_connection(), Mixin::IExploration::exact_kind(listing.kind, t.second),
                         listing.database, listing.schema, t.name, listing.icon)) {
            g_warning("action_object_open: OTHERS");
            return;
        }
    }
}

// Unlike open(), this passes the listing's own kind without narrowing it per row, and it goes
// through all selected rows without looking at a result.
void ExplorerActions::query() {
    auto* view = explorer("query");
    if (!view) return;
    const auto listing = view->get_listing();
    for (const auto& t : selected(*view))
        query_object(*workspace(), view->get_connection(), listing.kind, listing.database, listing.schema, t.name,
                     listing.icon, false);
}

// Reads nothing without a connection. The kind is narrowed for each row, as one list can hold
// objects of different exact kinds.
void ExplorerActions::source() {
    auto* view = explorer("source");
    if (!view) return;
    auto connection = view->get_connection();
    if (!connection) return;
    const auto listing = view->get_listing();
    for (const auto& t : selected(*view))
        show_source(*workspace(), connection, Mixin::IExploration::exact_kind(listing.kind, t.second), listing.database,
                    listing.schema, t.name, listing.icon);
}

namespace {

// Runs `work` for each target on a worker, one after the other; each failure is kept with the
// object's name and the others go on. `done` gets the failures on the main loop.
template <class Work>
void for_each_target(const std::shared_ptr<Mixin::IExploration>& ops, std::vector<std::string> shown,
                     std::vector<std::pair<std::string, std::string>> targets, Work work,
                     std::function<void(std::vector<std::string>)> done,
                     Threads::Cancellable token = Threads::Cancellable()) {
    // The vectors shown and targets must have the same length and order, because shown[i] labels
    // the failure of targets[i]. The worker owns its copies, so the caller's vectors may go away
    // at once.
    Verdane::Async::run<std::vector<std::string>>(
        ops,
        [ops, shown = std::move(shown), targets = std::move(targets), work = std::move(work)] {
            std::vector<std::string> failures;
            for (std::size_t i = 0; i < targets.size(); ++i) {
                // The token is looked at here only before an object starts. If the stop arrives
                // during the second of five, that one is left to its own outcome and the third to
                // fifth are each reported as stopped.
                if (Threads::current().is_cancelled()) {
                    failures.push_back(shown[i] + ": " + _("stopped"));
                    continue;
                }
                // The catch sits inside the loop so that one refused object does not keep the rest
                // from being tried.
                try {
                    work(*ops, targets[i].first, targets[i].second);
                } catch (const std::exception& e) {
                    failures.push_back(shown[i] + ": " + e.what());
                }
            }
            return failures;
        },
        [done = std::move(done)](const Verdane::AsyncResultPtr& result) {
            std::vector<std::string> failures;
            // Reading the value can throw if the run as a whole failed. That becomes a single
            // failure without an object name, so done is called either way; the dump relies on
            // this to end its progress display.
            try {
                failures = result->value<std::vector<std::string>>();
            } catch (...) {
                failures.push_back(Helpers::ErrorBoundary::describe(std::current_exception()));
            }
            done(std::move(failures));
        },
        std::move(token));
}

} // namespace

void ExplorerActions::delete_objects() {
    auto* view = explorer("delete");
    if (!view) return;
    // Schemas listed on an SQLite connection are handed to the detach command and never reach the
    // drop question, so no drop is sent for them.
    if (view->get_listing().kind == K::Schema && Providers::Contract::Provider::is(provider_of(view->get_connection()), Providers::Contract::Provider::sqlite)) return action_object_detach();
    drop_or_empty(*view, false);
}

void ExplorerActions::truncate() {
    auto* view = explorer("truncate");
    // Only tables have rows to delete: on another list the statement would name a table that
    // happens to share an object's name.
    if (view && view->get_listing().kind == K::Table) drop_or_empty(*view, true);
}

// Serves both deletion and truncation: it takes the listing, the rows and the connection first,
// asks once, and starts the worker only from the answer. Nothing is asked when no row is selected
// or there is no connection.
void ExplorerActions::drop_or_empty(ExplorerView& view, bool empty) {
    const auto listing = view.get_listing();
    const auto targets = selected(view);
    auto connection = view.get_connection();
    if (targets.empty() || !connection) return;
    std::vector<std::string> shown;
    std::vector<std::pair<std::string, std::string>> pairs;
    // Fills both vectors in step, as for_each_target() pairs them by index. The first is for
    // people to read, the second holds the bare names for the statements.
    for (const auto& t : targets) shown.push_back(shown_name(listing, t.name)), pairs.push_back({t.name, t.second});
    // The answer applies to the rows selected now, whatever the list shows by then.
    auto go = [this, connection, listing, shown, pairs, empty](const Verdane::AsyncResultPtr& answer) {
        // Only the answer 1 goes ahead; any other result leaves the objects untouched.
        if (Dialogs::MessageBox::ask_confirm_finish(answer) != 1) return;
        for_each_target(
            std::make_shared<Mixin::ConnectionExploration>(connection), shown, pairs,
            [listing, empty](const Mixin::IExploration& ops, const std::string& name, const std::string& second) {
                // The second column goes only to the drop; truncation needs just the table's name,
                // and truncate() has already made sure that the list holds tables.
                if (empty) ops.object_truncate(listing.kind, listing.database, listing.schema, name);
                else ops.object_delete(listing.kind, listing.database, listing.schema, name, second);
            },
            [this, count = pairs.size()](std::vector<std::string> failures) {
                // The explorer is looked up again below instead of being captured, since the old
                // pointer may be stale by now. With three targets, two failures still list again,
                // while three failures leave the list alone.
                Dialogs::show_failures(alert_parent(), _("Delete object failed:"), failures);
                // Each success changed the list.
                if (failures.size() < count)
                    if (auto* view = explorer("refresh")) view->refresh();
            });
    };
    if (empty) Dialogs::ask_truncate_tables(alert_parent(), shown, go);
    else Dialogs::ask_delete_objects(alert_parent(), shown, go);
}

// Needs one selected row, a connection, and a kind that the server can rename. It goes from the
// question to the worker and back to the main loop, with the values copied along at each stage.
void ExplorerActions::rename() {
    auto* view = explorer("rename");
    if (!view) return;
    const auto targets = selected(*view);
    auto connection = view->get_connection();
    const auto listing = view->get_listing();
    if (targets.size() != 1 || !connection) return;
    // The exact kind is used for the check, the rename and the tree alike; the listing's kind may
    // be broader than the row's.
    const DBObject kind = Mixin::IExploration::exact_kind(listing.kind, targets.front().second);
    if (!Mixin::IExploration::renames(connection, kind)) return;
    const std::string old_name = targets.front().name, shown = shown_name(listing, old_name);
    Dialogs::ask_new_name(alert_parent(), shown, old_name, [this, connection, listing, kind, old_name, shown](const std::string& name) {
        Verdane::Async::run<void>(
            connection,
            [connection, listing, kind, old_name, name] {
                Mixin::ConnectionExploration(connection).object_rename(kind, listing.database, listing.schema, old_name, name);
            },
            [this, listing, kind, old_name, name, shown](const Verdane::AsyncResultPtr& result) {
                // There is no value to fetch; the call is made so that an exception from the
                // worker is raised here. The return in the handler keeps the list and the tree
                // from following a rename that did not happen.
                try {
                    result->value<void>();
                } catch (...) {
                    Dialogs::show_rename_failure(alert_parent(), shown, Helpers::ErrorBoundary::describe(std::current_exception()));
                    return;
                }
                if (auto* view = explorer("refresh")) view->refresh();
                if (auto* space = workspace())
                    if (auto* tree = space->get_repository()) tree->object_renamed(kind, listing.database, old_name, name);
            });
    });
}

// Without the replacement a separator in an object's name would point into another folder. Folder
// "/tmp/out" and name "a/b" give "/tmp/out/a_b.sql".
std::string ExplorerActions::dump_file_name(const std::string& folder, const std::string& name) {
    std::string file = name;
    std::replace(file.begin(), file.end(), '/', '_');
    std::replace(file.begin(), file.end(), '\\', '_');
    return Glib::build_filename(folder, file + ".sql");
}

// Asks for a folder only when something is selected. The view is held as a plain pointer while the
// dialog is open, so it may be used only after the token shows that it still exists; a lost or
// cleared flag drops the dump silently.
void ExplorerActions::dump(bool with_data) {
    auto* view = explorer(with_data ? "dump_all" : "dump_structure");
    if (!view || selected(*view).empty()) return;
    std::weak_ptr<bool> alive = view->alive_token();
    choose_folder([this, alive, view, with_data](const std::string& folder) {
        if (auto flag = alive.lock(); flag && *flag) dump_to_folder(view, folder, with_data);
    });
}

void ExplorerActions::choose_folder(std::function<void(const std::string&)> chosen) {
    Gtk::Window* parent = Dialogs::MessageBox::parent_of(alert_parent());
    // Kept in a member because GTK does not hold a reference to a native dialog; with a local
    // variable it would vanish when this method returns. A new call replaces the previous chooser.
    chooser_ = Gtk::FileChooserNative::create(_("Open folder"), Gtk::FileChooser::Action::SELECT_FOLDER,
                                              _("Select folder"), _("_Cancel"));
    if (parent) chooser_->set_transient_for(*parent);
    chooser_->set_modal(true);
    try {
        const std::string documents = Glib::get_user_special_dir(Glib::UserDirectory::DOCUMENTS);
        // If the user has no documents folder set, the dialog keeps its own starting place. An
        // error here is logged and shown, and the dialog does not open.
        if (!documents.empty()) chooser_->set_current_folder(Gio::File::create_for_path(documents));
    } catch (const Glib::Error& e) {
        const std::string text = Glib::ustring::compose(_("Failed to open the folder: %1"), e.what());
        Verdane::Foundation::LoggingService::error("", "%s", text);
        Dialogs::MessageBox::error(alert_parent(), text);
        return;
    }
    // The handler holds a plain pointer, because a counted reference inside the chooser's own
    // signal would keep the chooser alive for good.
    chooser_->signal_response().connect([chooser = chooser_.get(), chosen](int response) {
        chooser->hide();
        // Cancelling or closing ends here without a call to chosen, so callers must not wait for
        // an answer.
        if (response != Gtk::ResponseType::ACCEPT) return;
        if (auto file = chooser->get_file()) chosen(file->get_path());
    });
    chooser_->show();
}

void ExplorerActions::dump_to_folder(ExplorerView* view, const std::string& folder, bool with_data) {
    if (!view || folder.empty()) {
        g_critical("explorer.dump_to_folder: explorer != NULL && folder != NULL");
        return;
    }
    auto connection = view->get_connection();
    const auto listing = view->get_listing();
    // The rows are read now, not when the command was given, so a selection changed in the
    // meantime decides what is dumped.
    const auto targets = selected(*view);
    if (!connection || targets.empty()) return;
    std::vector<std::string> shown;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& t : targets) shown.push_back(shown_name(listing, t.name)), pairs.push_back({t.name, t.second});
    // The stop handler and the worker both get this token, which is how stopping in the view
    // reaches the loop in for_each_target().
    Threads::Cancellable token;
    view->begin_progress(Glib::ustring::compose(_("Dumping %1 objects into %2…"), static_cast<unsigned long>(pairs.size()),
                                                folder),
                         [token] { token.cancel(); });
    // The dump may outlast the view, so the token guards the pointer when the work ends. Only
    // end_progress() depends on it; failures are shown even if the view is gone.
    std::weak_ptr<bool> alive = view->alive_token();
    for_each_target(
        std::make_shared<Mixin::ConnectionExploration>(connection), shown, pairs,
        [listing, folder, with_data](const Mixin::IExploration& ops, const std::string& name, const std::string& second) {
            // Each row gets its own file and its own exact kind, since a mixed list needs a
            // different script per object.
            ops.object_dump_to_file(dump_file_name(folder, name), Mixin::IExploration::exact_kind(listing.kind, second),
                                    listing.database, listing.schema, name, with_data);
        },
        [this, alive, view](std::vector<std::string> failures) {
            if (auto flag = alive.lock(); flag && *flag) view->end_progress();
            Dialogs::show_failures(alert_parent(), _("Failed to dump schema:"), failures);
        },
        token);
}

// A missing workspace, connection or server counts like a foreign provider and is logged with the
// same message.
void ExplorerActions::action_object_attach() {
    auto* space = workspace();
    auto connection = space ? space->get_connection() : nullptr;
    auto server = connection ? connection->get_server() : nullptr;
    // Attaching is SQLite's; no connection of another provider can do it.
    if (!server || !Providers::Contract::Provider::is(server->get_provider(), Providers::Contract::Provider::sqlite)) g_critical("explorer.attach: the connection is not an SQLite one");
}

void ExplorerActions::action_object_detach() {
    // When there is no explorer the test below stops before the pointer is used, and its message
    // follows the one already logged by explorer().
    auto* view = explorer("detach");
    // On any other provider the detach statement would be a DROP DATABASE.
    if (!view || !Providers::Contract::Provider::is(provider_of(view->get_connection()), Providers::Contract::Provider::sqlite)) g_critical("explorer.detach: the connection is not an SQLite one");
}

} // namespace Tavrin::Actions
