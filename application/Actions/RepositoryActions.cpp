/*
 * Runs the commands of the object tree and of the file pane on what is selected when they are
 * activated. A tree command takes the selected row or its object and hands it on to the shared
 * object commands, the dumper or executor window, or the tree itself; file commands work on the
 * visible file pane. Commands that ask a question capture what they will act on, and look the
 * workspace up again in the callback if they need it. Between calls the folder chooser is kept in
 * chooser_.
 */
#include "application/Actions/RepositoryActions.hpp"
#include "core/Model/MetaIndex.hpp"
#include "Providers/Contract/ProviderName.hpp"

#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ObjectCommands.hpp"
#include "services/Mixin/IExploration.hpp"
#include "application/Dialogs/ObjectQuestions.hpp"
#include "application/Actions/ObjectSource.hpp"
#include "application/Actions/Targets.hpp"
#include "application/Contracts/Ide/IWorkspace.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/ConnectionFolder.hpp"
#include "application/Helpers/ImageCache.hpp"
#include "application/Objects/Model/ModelView.hpp"
#include "application/Objects/QueryView.hpp"
#include "application/Panes/FilePane.hpp"
#include "application/Repository/RepositoryPane.hpp"
#include "application/Tools/Dumper.hpp"
#include "application/Tools/Executor.hpp"
#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Contracts/Ide/IWorkbench.hpp"
#include "application/Contracts/Ide/IWorkspace.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaClassify.hpp"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <glib/gi18n-lib.h>
#include <giomm/file.h>
#include <glib/gstdio.h>
#include <glibmm/miscutils.h>
#include <gtk/gtk.h>

#include <cerrno>

#include <algorithm>

namespace Tavrin::Actions {

using Repository::RepositoryPane;
using Verdane::MetaModel::DBObject;
using Verdane::MetaModel::MetaClassify;
namespace Sql = Verdane::Helpers::Sql;

namespace {

// What the user is asked about: the object, qualified by its database, as the server reads it.
std::string named(const Verdane::MetaModel::MetaObject& object) {
    return Dialogs::shown_name(object.character(), object.get_database(), object.get_name());
}

// The icon of an object kind, as the tree shows it.
std::string icon_of(DBObject kind) {
    // The kind's number indexes the icon table. Zero, negative numbers and numbers from
    // dbobject_count on fall back to the query icon, so a kind without an entry does not read past
    // the table's end.
    const int code = static_cast<int>(kind);
    return code > 0 && code < Helpers::AppIcons::dbobject_count ? Helpers::AppIcons::dbobjects[code] : "tavrin-object-query";
}

} // namespace

// Names of the actions that start enabled. The list is built once, on first use, and handed out by
// reference.
const std::vector<std::string>& RepositoryActions::working_actions() {
    // Attach and detach wait for an SQLite driver; cut, copy and paste have nothing to act on in a
    // tree of server objects.
    static const std::vector<std::string> names{"query", "open", "rename", "truncate", "delete", "refresh", "source",
                                                "dump_all", "dump_structure", "executor", "copy_full_name",
                                                "copy_short_name", "file-delete", "file-location", "file-open"};
    return names;
}

RepositoryActions::RepositoryActions() {
    name_ = "repository";
    title_ = _("Object tree");
    description_ = _("Object tree actions");

    // Adapts a member command without arguments to an action handler. dump and copy_name take a
    // flag, so their entries are lambdas that fix its value.
    const auto run = [this](void (RepositoryActions::*command)()) {
        return [this, command](const Glib::VariantBase&) { (this->*command)(); };
    };
    const auto note = [](const char* line) { return [line](const Glib::VariantBase&) { g_debug("%s", line); }; };
    add_action_entries({
        {"append", run(&RepositoryActions::append)},
        {"query", run(&RepositoryActions::query)},
        {"open", run(&RepositoryActions::open)},
        {"edit", run(&RepositoryActions::edit)},
        {"rename", run(&RepositoryActions::rename)},
        {"attach", run(&RepositoryActions::attach)},
        {"detach", run(&RepositoryActions::detach)},
        {"truncate", run(&RepositoryActions::truncate)},
        {"delete", run(&RepositoryActions::delete_object)},
        {"refresh", run(&RepositoryActions::refresh)},
        {"source", run(&RepositoryActions::source)},
        {"dump_all", [this](const Glib::VariantBase&) { dump(true); }},
        {"dump_structure", [this](const Glib::VariantBase&) { dump(false); }},
        {"executor", run(&RepositoryActions::executor)},
        {"cut", note("Panel schema: action_object_cut clicked.")},
        {"copy", note("Panel schema: action_object_copy clicked.")},
        {"paste", note("Panel schema: action_object_paste clicked.")},
        {"copy_full_name", [this](const Glib::VariantBase&) { copy_name(true); }},
        {"copy_short_name", [this](const Glib::VariantBase&) { copy_name(false); }},
        {"file-delete", run(&RepositoryActions::file_delete)},
        {"file-location", run(&RepositoryActions::file_location)},
        {"file-open", run(&RepositoryActions::file_open)},
    });
    // What these open comes later; until then their menu entries show, greyed out. Edit and append
    // follow the selected row (RepositoryPane::update_design_actions).
    const auto& working = working_actions();
    // Walks the names just registered, so this has to follow add_action_entries. A new action
    // starts disabled until its name is added to working_actions() too.
    for (const auto& action : get_action_names()) {
        if (std::find(working.begin(), working.end(), action) != working.end()) continue;
        if (auto simple = std::dynamic_pointer_cast<Gio::SimpleAction>(get_group()->lookup_action(action)))
            simple->set_enabled(false);
    }
}

// Null when the manager, its window or the window's workspace is missing.
Contracts::Ide::IWorkspace* RepositoryActions::workspace() const {
    Contracts::Ide::IWorkbench* window = get_manager() ? get_manager()->get_workbench() : nullptr;
    return window ? window->get_workspace() : nullptr;
}

Panes::FilePane* RepositoryActions::file_pane() const {
    auto* space = workspace();
    return space ? space->get_visible_file_pane() : nullptr;
}

// Builds the folder the chooser starts in: the connection's own folder, then Queries for the pane
// named "query" and Models for any other. Empty when there is no server or get_document() is
// empty, which file_location takes as having no default.
std::string RepositoryActions::default_folder(const Panes::FilePane& pane) const {
    auto* space = workspace();
    auto connection = space ? space->get_connection() : nullptr;
    auto server = connection ? connection->get_server() : nullptr;
    Contracts::Ide::IApplication* app = get_app();
    if (!server || !app || app->get_document().empty()) return {};
    const std::string folder = Helpers::connection_folder(app->get_document(), server->get_provider(), server->get_title());
    return Glib::build_filename(folder, pane.get_name() == "query" ? "Queries" : "Models");
}

// The row comes back with a reference that the caller must release with g_object_unref. A non-null
// result also means that the workspace and its tree exist.
GtkTreeListRow* RepositoryActions::selected_row() const {
    auto* space = workspace();
    auto* tree = space ? space->get_repository() : nullptr;
    GtkTreeListRow* row = nullptr;
    if (!tree || !tree->tree_list_selected(&row)) return nullptr;
    return row;
}

// The row is needed only to reach its object and is released at once; the returned pointer keeps
// the object by itself.
Verdane::MetaModel::MetaObjectPtr RepositoryActions::selected_object() const {
    GtkTreeListRow* row = selected_row();
    auto object = RepositoryPane::object_of(row);
    if (row) g_object_unref(row);
    return object;
}

// Calls a free function with the selected object taken apart into the seven arguments that
// open_object and show_source share, in that order; their differing results are dropped. Groups,
// which are MetaClassify objects, are passed over.
template <class Command>
void RepositoryActions::on_object(Command command) {
    auto object = selected_object();
    auto* space = workspace();
    if (!object || !space || dynamic_cast<MetaClassify*>(object.get())) return;
    const auto kind = object->character();
    command(*space, space->get_connection(), kind, object->get_database(), object->get_schema(), object->get_name(),
            icon_of(kind));
}

void RepositoryActions::open() {
    // A group of objects opens nothing: Return on it expands it.
    on_object(open_object);
}

void RepositoryActions::edit() {
    auto object = selected_object();
    auto* space = workspace();
    // A group names no single object to design, so it is passed over; append is the command that
    // accepts one.
    if (!object || !space || dynamic_cast<MetaClassify*>(object.get())) return;
    // An index is opened on its table, which the tree's index row belongs to.
    if (const auto* index = dynamic_cast<const Verdane::MetaModel::MetaIndex*>(object.get()))
        design_object(*space, object->character(), object->get_database(), object->get_schema(), index->get_entity(),
                      index->get_name());
    else
        design_object(*space, object->character(), object->get_database(), object->get_schema(), object->get_name());
}

void RepositoryActions::append() {
    // A new object of the row's kind (or the group's) where the row is.
    auto object = selected_object();
    auto* space = workspace();
    if (!object || !space) return;
    // Groups are let through here, unlike in edit: only the kind and the place are used, and the
    // empty name asks for a new object.
    design_object(*space, object->character(), object->get_database(), object->get_schema(), "");
}

void RepositoryActions::query() {
    auto object = selected_object();
    auto* space = workspace();
    if (!object || !space) return;
    const auto kind = object->character();
    // The last argument tells a group from an object: for a group of tables the SELECT gets the
    // placeholder instead of the group's own name.
    query_object(*space, space->get_connection(), kind, object->get_database(), object->get_schema(), object->get_name(),
                 icon_of(kind), dynamic_cast<MetaClassify*>(object.get()) != nullptr);
}

void RepositoryActions::source() { on_object(show_source); }

void RepositoryActions::dump(bool with_data) {
    auto* space = workspace();
    auto* tree = space ? dynamic_cast<RepositoryPane*>(space->get_repository()) : nullptr;
    if (!tree) return;
    // Every selected object the dump can write; a group stands for the objects it holds.
    std::vector<Dumper::Choice> chosen;
    // Filters by kind, so a selection of two tables and a trigger gives two choices, with nothing
    // said about the third.
    const auto add = [&chosen](const Verdane::MetaModel::MetaObject& object) {
        switch (object.character()) {
        case DBObject::Database:
        case DBObject::Schema:
        case DBObject::Table:
        case DBObject::View:
        case DBObject::Function:
        case DBObject::Procedure:
            chosen.push_back({object.character(), object.get_database(), object.get_schema(), object.get_name()});
            break;
        default: break;
        }
    };
    for (const auto& object : tree->selected_objects()) {
        if (auto* group = dynamic_cast<MetaClassify*>(object.get())) {
            // Only the direct children are taken, and a group whose child list is null adds
            // nothing.
            if (group->get_children())
                for (const auto& child : *group->get_children()) add(*child);
        } else {
            add(*object);
        }
    }
    open_dumper(std::move(chosen), with_data);
}

// Dumps one object named by the caller, without looking at the tree's selection. Database and
// object must be given; an empty schema is accepted.
void RepositoryActions::dump_to_file(DBObject kind, const std::string& database, const std::string& schema,
                                     const std::string& object, bool with_data) {
    if (database.empty() || object.empty()) {
        g_critical("repository.dump_to_file: database != NULL && object != NULL");
        return;
    }
    open_dumper({{kind, database, schema, object}}, with_data);
}

void RepositoryActions::open_dumper(std::vector<Dumper::Choice> chosen, bool with_data) {
    auto* space = workspace();
    auto connection = space ? space->get_connection() : nullptr;
    if (!connection) return;
    auto* window = Dumper::create();
    // The first choice is copied before the list is moved into choose below, and gives the window
    // its starting names. An empty list gives a default choice, so the dumper opens even when
    // nothing selected could be dumped.
    const Dumper::Choice first = chosen.empty() ? Dumper::Choice{} : chosen.front();
    window->initialize(connection, first.database, first.schema, first.name);
    window->choose(std::move(chosen));
    window->set_rows(with_data);
    if (auto* parent = Dialogs::MessageBox::parent_of(space->get_widget())) window->set_transient_for(*parent);
    window->present();
}

void RepositoryActions::rename() {
    GtkTreeListRow* row = selected_row();
    if (!row) return;
    // No null tests are needed: selected_row found the row through this same workspace and tree.
    workspace()->get_repository()->tree_list_rename(row);
    g_object_unref(row);
}

void RepositoryActions::refresh() {
    auto* space = workspace();
    auto* tree = space ? space->get_repository() : nullptr;
    if (!tree) return;
    // Having nothing selected is allowed: the tree is then called with a null row, and there is
    // nothing to release.
    GtkTreeListRow* row = selected_row();
    tree->tree_list_refresh(row);
    if (row) g_object_unref(row);
}

// The row's reference is carried into the answer's callback and released there, whichever button
// was pressed. The early return has to release it too, because a row can be selected that holds a
// group or no object.
void RepositoryActions::delete_object() {
    GtkTreeListRow* row = selected_row();
    auto object = RepositoryPane::object_of(row);
    if (!object || dynamic_cast<MetaClassify*>(object.get())) {
        if (row) g_object_unref(row);
        return;
    }
    auto* space = workspace();
    // The answer applies to the row selected now, whatever is selected by then.
    Dialogs::ask_delete_objects(
        space->get_widget(), {named(*object)},
        [this, row](const Verdane::AsyncResultPtr& result) {
            // The workspace is fetched again instead of captured, because it may have changed or
            // gone while the question was open.
            auto* space = workspace();
            if (Dialogs::MessageBox::ask_confirm_finish(result) == 1 && space && space->get_repository())
                space->get_repository()->tree_list_delete(row);
            g_object_unref(row);
        });
}

// The object and the connection are captured when the question is asked, so a later change of
// selection does not change which table is emptied.
void RepositoryActions::truncate() {
    auto object = selected_object();
    auto* space = workspace();
    auto connection = space ? space->get_connection() : nullptr;
    // Only a table has rows to delete: on any other row the statement would name a table that
    // happens to share the object's name.
    if (!object || !connection || object->character() != DBObject::Table || dynamic_cast<MetaClassify*>(object.get()))
        return;
    Gtk::Widget* widget = space->get_widget();
    Dialogs::ask_truncate_tables(
        widget, {named(*object)},
        [this, object, connection](const Verdane::AsyncResultPtr& result) {
            if (Dialogs::MessageBox::ask_confirm_finish(result) != 1) return;
            // Read from the object before the worker starts, which then gets only the connection
            // and these strings and does not touch the tree's object.
            const std::string database = object->get_database(), schema = object->get_schema(), name = object->get_name();
            Verdane::Async::run<void>(connection, [connection, database, schema, name] {
                Mixin::ConnectionExploration(connection).object_truncate(DBObject::Table, database, schema, name); },
                                      [this](const Verdane::AsyncResultPtr& done) {
                try {
                    // Raises the worker's failure; success is not announced.
                    done->value<void>();
                } catch (const std::exception& e) {
                    auto* space = workspace();
                    Dialogs::MessageBox::error(space ? space->get_widget() : nullptr,
                                               Glib::ustring::compose(_("Failed to truncate table: %1"), e.what()));
                }
            });
        });
}

void RepositoryActions::attach() {
    auto* space = workspace();
    auto connection = space ? space->get_connection() : nullptr;
    // Attaching is SQLite's; no connection of another provider can do it.
    if (!Providers::Contract::Provider::is(provider_of(connection), Providers::Contract::Provider::sqlite)) {
        g_critical("repository.attach: the connection is not an SQLite one");
        return;
    }
}

void RepositoryActions::detach() {
    auto* space = workspace();
    auto connection = space ? space->get_connection() : nullptr;
    // On any other provider the detach statement would be a DROP DATABASE.
    if (!Providers::Contract::Provider::is(provider_of(connection), Providers::Contract::Provider::sqlite)) {
        g_critical("repository.detach: the connection is not an SQLite one");
        return;
    }
}

// Only the database and schema of the row are used, so a group will do as a starting point as well
// as a single object.
void RepositoryActions::executor() {
    auto object = selected_object();
    auto* space = workspace();
    if (!object || !space) return;
    auto* window = Executor::create();
    window->initialize(space->get_connection(), object->get_database(), object->get_schema());
    if (auto* parent = Dialogs::MessageBox::parent_of(space->get_widget())) window->set_transient_for(*parent);
    window->present();
}

void RepositoryActions::copy_name(bool full) {
    auto object = selected_object();
    if (!object) return;
    // For "users" in schema "public" this gives "public.users", or "users" alone for the short
    // form. The names are joined as they are, without quoting, and the database is not included.
    const std::string text = full ? object->get_schema() + "." + object->get_name() : object->get_name();
    if (auto display = Gdk::Display::get_default()) display->get_clipboard()->set_text(text);
}

} // namespace Tavrin::Actions

namespace Tavrin::Actions {

void RepositoryActions::file_delete() {
    Panes::FilePane* pane = file_pane();
    // The file is taken from the selection before the question and captured, so the answer applies
    // to the file named in it even if another row is selected by then.
    auto info = pane ? pane->get_selected() : nullptr;
    auto file = Panes::FilePane::file_of(info);
    if (!file) return;
    // A file of the user's goes for good: ask first, naming it.
    Dialogs::MessageBox::ask_confirm(
        pane, Glib::ustring::compose(_("Are you sure to delete %1 ?"), info->get_display_name()), "",
        {_("Cancel"), _("Delete")}, [this, file](const Verdane::AsyncResultPtr& answer) {
            if (Dialogs::MessageBox::ask_confirm_finish(answer) != 1) return;
            // A folder goes only when it is empty. The pane follows the folder and drops the row.
            file->remove_async([this, file](Glib::RefPtr<Gio::AsyncResult>& result) {
                try {
                    // remove_finish throws when the removal failed, and the captured file keeps
                    // the object alive until then.
                    file->remove_finish(result);
                } catch (const Glib::Error& e) {
                    auto* space = workspace();
                    Dialogs::MessageBox::error(space ? space->get_widget() : nullptr,
                                               Glib::ustring::compose("%1: %2", _("Failed to delete file"), e.what()));
                }
            });
        });
}

void RepositoryActions::file_open() {
    Panes::FilePane* pane = file_pane();
    auto info = pane ? pane->get_selected() : nullptr;
    auto file = Panes::FilePane::file_of(info);
    auto* space = workspace();
    if (!file || !space || info->get_file_type() == Gio::FileType::DIRECTORY) return;
    const std::string path = file->get_path();
    const std::string name = info->get_display_name();
    // The worksheet works in the database of the object selected in the tree, if any.
    std::string database, schema, object;
    // Filled in through references; all three stay empty when there is no tree. The object's name
    // is not used further, only its database and schema.
    if (auto* tree = space->get_repository()) tree->selected_object(database, schema, object);
    // The length test keeps size() - 4 from wrapping round on a short path. For "/a/plan.tvm", 11
    // characters, the comparison starts at 7 and matches. It is case-sensitive, and a path that
    // does not match opens as a query page.
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".tvm") == 0) {
        // A model file is open in one tab at a time (its unpacked folder is that tab's).
        for (auto* sheet : space->get_worksheets())
            if (auto* model = dynamic_cast<Objects::ModelView*>(sheet); model && model->get_filename() == path) {
                space->show_worksheet(model);
                return;
            }
        auto* page = space->build_page(typeid(Objects::ModelView), name, "tavrin-file-model", database, schema, "", "",
                                       false);
        if (auto* model = dynamic_cast<Objects::ModelView*>(page)) model->open_file(path);
        return;
    }
    auto* page = space->build_page(typeid(Objects::QueryView), name, "tavrin-file-sql", database, schema, name, "", false);
    if (auto* sheet = dynamic_cast<Objects::QueryView*>(page)) sheet->set_filename(path);
}

void RepositoryActions::file_location() {
    Panes::FilePane* pane = file_pane();
    if (!pane) {
        g_critical("repository.file-location: the left frame shows no file pane");
        return;
    }
    const std::string folder = default_folder(*pane);
    const bool query = pane->get_name() == "query";
    Gtk::Window* parent = Dialogs::MessageBox::parent_of(pane);
    // Kept in chooser_ because GTK windows do not own a native chooser, which would go away with
    // its last reference. Running the command again replaces it, which the last callback below
    // checks for.
    chooser_ = Gtk::FileChooserNative::create(query ? _("Locate query file folder...") : _("Locate model file folder..."),
                                              Gtk::FileChooser::Action::SELECT_FOLDER, _("Choose"), _("_Cancel"));
    if (parent) chooser_->set_transient_for(*parent);
    chooser_->set_modal(true);
    // The pane the user chose a folder for, whatever the frame shows by then.
    pane->reference();
    std::shared_ptr<Panes::FilePane> held(pane, [](Panes::FilePane* p) { p->unreference(); });
    // The chooser is captured as a raw pointer because a counted one, stored in the chooser's own
    // signal, would keep it alive for good.
    chooser_->signal_response().connect([this, held, chooser = chooser_.get()](int response) {
        chooser->hide();
        if (response != Gtk::ResponseType::ACCEPT) return;
        if (auto chosen = chooser->get_file()) held->initialize(chosen->get_path());
    });
    // The default folder is made first (one level) when it is missing, off the main loop.
    Verdane::Async::run<std::string>(
        nullptr,
        [folder]() -> std::string {
            // The returned text is an error message, so an empty string means success. Without a
            // default folder, or when it is there already, nothing is made.
            if (folder.empty() || g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) return {};
            // Mode 0700 gives access to the owner alone. errno is read at once, on the thread that
            // made the call.
            if (g_mkdir(folder.c_str(), 0700) != 0) return g_strerror(errno);
            return {};
        },
        [this, folder, chooser = chooser_](const Verdane::AsyncResultPtr& result) {
            // If the folder could not be made, the command ends with a log line and the chooser is
            // not shown.
            if (const std::string error = result->value<std::string>(); !error.empty()) {
                g_critical("repository.file-location: cannot make %s: %s", folder.c_str(), error.c_str());
                return;
            }
            // The two differ when the command was run again while the folder was being made; the
            // older chooser is then dropped without being shown.
            if (chooser != chooser_) return;
            try {
                // With an empty folder the chooser is left at the place GTK picks. A failure here
                // goes to the log and an alert, and the chooser stays hidden.
                if (!folder.empty()) chooser->set_current_folder(Gio::File::create_for_path(folder));
            } catch (const Glib::Error& e) {
                const std::string text = Glib::ustring::compose(_("Failed to relocate user folder: %1"), e.what());
                Verdane::Foundation::LoggingService::error("", "%s", text);
                auto* space = workspace();
                Dialogs::MessageBox::error(space ? space->get_widget() : nullptr, text);
                return;
            }
            chooser->show();
        });
}

} // namespace Tavrin::Actions
