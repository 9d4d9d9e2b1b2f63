/*
 * Connects the workspace's menus to the selected tab: page commands open new worksheets, tab
 * commands go to the workspace, and editor settings go to the current editor. The target is
 * resolved again at each activation, and a missing one makes the action do nothing. The editor
 * itself applies a setting, while this group keeps a copy of the state for its menus. Whether the
 * table and view designers are offered depends on the worksheet registry, which is filled before
 * it is asked.
 */
#include "application/Actions/WorkspaceActions.hpp"

#include "application/Actions/ActionManager.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Editor/SettingActions.hpp"
#include "application/Objects/ExplorerView.hpp"
#include "application/Objects/WorksheetTypes.hpp"
#include "application/Contracts/Ide/IWorkbench.hpp"
#include "application/Contracts/Ide/IWorkspace.hpp"

#include <giomm/simpleaction.h>
#include <glib/gi18n-lib.h>

namespace Tavrin::Actions {

WorkspaceActions::WorkspaceActions() {
    name_ = "workspace";
    title_ = _("Workspace");
    description_ = _("Workspace actions");

    using Contracts::Ide::IWorkspace;
    // One wrapper serves the workspace methods that take no arguments; the method pointer is bound
    // now, the workspace is found at activation.
    const auto on_workspace = [this](void (IWorkspace::*operation)()) {
        return [this, operation](const Glib::VariantBase&) {
            if (IWorkspace* ws = workspace()) (ws->*operation)();
        };
    };
    // The editor settings act on the current editor's own group; this group keeps the last
    // parameter given (or, for `from_editor`, the editor's state afterwards).
    const auto on_editor = [this](const char* name, bool from_editor) {
        // The name is captured as a bare pointer, so it must outlive the callback; the string
        // literals passed below do.
        return [this, name, from_editor](const Glib::VariantBase& p) {
            Editor::CodeView* e = editor();
            if (!e) return;
            auto& actions = e->get_setting_actions();
            // The editor acts first, because its state is read back afterwards. "indent-width"
            // keeps what the editor then reports, while "language" activated with 'sql' keeps that
            // parameter. An activation without a parameter also reads the editor, since there is
            // no value to store.
            actions.activate(name, p);
            set_state(name, from_editor || !p.gobj() ? actions.state(name) : p);
        };
    };
    // The quoted values are only starting states in GVariant text form, and each state has the
    // type of its action's parameter where there is one. "auto-indent" takes no parameter and
    // holds a boolean.
    add_action_entries({
        {"query", [this](const Glib::VariantBase&) {
             new_page("TavrinObjectsQueryView", _("New query"), "tavrin-object-query", false);
         }},
        {"table", [this](const Glib::VariantBase&) {
             new_page("TavrinObjectsTableView", _("New Table"), "tavrin-object-table", false);
         }},
        {"view", [this](const Glib::VariantBase&) {
             new_page("TavrinObjectsStandardView", _("New View"), "tavrin-object-view", false);
         }},
        {"search", [this](const Glib::VariantBase&) {
             new_page("TavrinObjectsSearchView", _("Search object"), "tavrin-feature-search", true);
         }},
        {"tab_save", on_workspace(&IWorkspace::action_tab_save)},
        {"tab_pin", on_workspace(&IWorkspace::action_tab_pin)},
        {"tab_unpin", on_workspace(&IWorkspace::action_tab_unpin)},
        {"tab_close_this", on_workspace(&IWorkspace::action_tab_close_this)},
        {"tab_close_saved", on_workspace(&IWorkspace::action_tab_close_saved)},
        {"tab_close_others", on_workspace(&IWorkspace::action_tab_close_others)},
        {"tab_close_right", on_workspace(&IWorkspace::action_tab_close_right)},
        {"tab_close_all", on_workspace(&IWorkspace::action_tab_close_all)},
        {"auto-indent", on_editor("auto-indent", true), nullptr, "true"},
        {"indent-style", on_editor("indent-style", false), "s", "'tab'"},
        {"indent-width", on_editor("indent-width", true), "i", "-1"},
        {"tabkey-width", on_editor("tabkey-width", true), "i", "4"},
        {"line-ending", on_editor("line-ending", false), "i", "2"},
        {"language", on_editor("language", false), "s", "'sql'"},
        {"encoding", on_editor("encoding", false), "s", "'UTF-8'"},
    });
    // A designer the program does not have yet is offered greyed out, never as an entry that
    // does nothing.
    Objects::register_builtin_worksheets();
    set_enabled("table", Objects::find_worksheet_type(std::string("TavrinObjectsTableView")) != nullptr);
    set_enabled("view", Objects::find_worksheet_type(std::string("TavrinObjectsStandardView")) != nullptr);
}

Contracts::Ide::IWorkspace* WorkspaceActions::workspace() const {
    // Resolves through the manager and its window, either of which may be absent, so callers must
    // expect null.
    Contracts::Ide::IWorkbench* window = get_manager() ? get_manager()->get_workbench() : nullptr;
    return window ? window->get_workspace() : nullptr;
}

Editor::CodeView* WorkspaceActions::editor() const {
    Contracts::Ide::IWorkspace* ws = workspace();
    // Outside the work view no editor is offered, even when a workspace exists, so the setting
    // actions then change nothing.
    return ws && ws->get_is_work_view() ? ws->current_editor() : nullptr;
}

// Search passes true for reuse, while query, table and view pass false. The flag goes unchanged to
// build_page.
void WorkspaceActions::new_page(const char* type_name, const char* title, const char* icon, bool reuse) {
    Contracts::Ide::IWorkspace* ws = workspace();
    // The explorer supplies the database and schema, so no page is built without one, nor for a
    // type name the registry does not know.
    auto* explorer = ws && ws->get_is_work_view() ? dynamic_cast<Objects::ExplorerView*>(ws->get_explorer()) : nullptr;
    const Objects::WorksheetType* type = Objects::find_worksheet_type(std::string(type_name));
    if (!explorer || !type) return;
    // The database and schema the explorer lists now; before its first listing, those it opened on.
    const auto& listing = explorer->get_listing();
    // An Unknown kind marks an explorer that has not listed anything yet. One flag picks both
    // names, so a database from the listing is never paired with the schema the explorer opened
    // on.
    const bool listed = listing.kind != Providers::Contract::DBObject::Unknown;
    ws->build_page(type->type, title, icon, listed ? listing.database : explorer->get_database(),
                   listed ? listing.schema : explorer->get_schema(), "", "", reuse);
}

void WorkspaceActions::set_state(const char* name, const Glib::VariantBase& state) {
    // A name that is not in the group, or an action of another class, is passed over. Setting the
    // state does not run the action's callback, so this cannot loop back into the editor.
    auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(get_group()->lookup_action(name));
    if (action) action->set_state(state);
}

} // namespace Tavrin::Actions
