#include "application/Actions/WorkspaceActions.hpp"

#include "application/Actions/ActionManager.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Objects/ExplorerView.hpp"
#include "application/Objects/WorksheetTypes.hpp"
#include "application/Workbench.hpp"
#include "application/Workspace.hpp"

#include <giomm/simpleaction.h>
#include <glib/gi18n-lib.h>
#include <gtksourceview/gtksource.h>

namespace Tavrin::Actions {

namespace {

template <class T>
bool parameter(const Glib::VariantBase& p, T& out) {
    if (!p.gobj()) return false;
    if constexpr (std::is_same_v<T, int>) {
        if (!p.is_of_type(Glib::VARIANT_TYPE_INT32)) return false;
        out = Glib::VariantBase::cast_dynamic<Glib::Variant<int>>(p).get();
    } else {
        if (!p.is_of_type(Glib::VARIANT_TYPE_STRING)) return false;
        out = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(p).get();
    }
    return true;
}

} // namespace

WorkspaceActions::WorkspaceActions() {
    name_ = "workspace";
    title_ = _("Workspace");
    description_ = _("Workspace actions");

    const auto on_workspace = [this](void (Workspace::*operation)()) {
        return [this, operation](const Glib::VariantBase&) {
            if (Workspace* ws = workspace()) (ws->*operation)();
        };
    };
    const auto indent_label = [this] {
        if (Workspace* ws = workspace()) ws->update_indent_label();
    };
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
        {"tab_save", on_workspace(&Workspace::action_tab_save)},
        {"tab_pin", on_workspace(&Workspace::action_tab_pin)},
        {"tab_unpin", on_workspace(&Workspace::action_tab_unpin)},
        {"tab_close_this", on_workspace(&Workspace::action_tab_close_this)},
        {"tab_close_saved", on_workspace(&Workspace::action_tab_close_saved)},
        {"tab_close_others", on_workspace(&Workspace::action_tab_close_others)},
        {"tab_close_right", on_workspace(&Workspace::action_tab_close_right)},
        {"tab_close_all", on_workspace(&Workspace::action_tab_close_all)},
        {"auto-indent",
         [this, indent_label](const Glib::VariantBase&) {
             Editor::CodeView* e = editor();
             if (!e) return;
             GtkSourceView* view = e->get_editor();
             const bool value = !gtk_source_view_get_auto_indent(view);
             gtk_source_view_set_auto_indent(view, value);
             indent_label();
             set_state("auto-indent", Glib::Variant<bool>::create(gtk_source_view_get_auto_indent(view)));
         },
         nullptr, "true"},
        {"indent-style",
         [this, indent_label](const Glib::VariantBase& p) {
             Editor::CodeView* e = editor();
             std::string style;
             if (!e || !parameter(p, style)) return;
             gtk_source_view_set_indent_on_tab(e->get_editor(), TRUE);
             gtk_source_view_set_insert_spaces_instead_of_tabs(e->get_editor(), style == "space");
             indent_label();
             set_state("indent-style", Glib::Variant<Glib::ustring>::create(style));
         },
         "s", "'tab'"},
        {"indent-width",
         [this, indent_label](const Glib::VariantBase& p) {
             Editor::CodeView* e = editor();
             int width = 0;
             if (!e || !parameter(p, width)) return;
             GtkSourceView* view = e->get_editor();
             // Below 1: the same as the tab width.
             if (width < 1) width = static_cast<int>(gtk_source_view_get_tab_width(view));
             gtk_source_view_set_indent_width(view, width);
             indent_label();
             set_state("indent-width", Glib::Variant<int>::create(gtk_source_view_get_indent_width(view)));
         },
         "i", "-1"},
        {"tabkey-width",
         [this, indent_label](const Glib::VariantBase& p) {
             Editor::CodeView* e = editor();
             int width = 0;
             if (!e || !parameter(p, width) || width < 1) return;
             gtk_source_view_set_tab_width(e->get_editor(), static_cast<guint>(width));
             indent_label();
             set_state("tabkey-width", Glib::Variant<int>::create(width));
         },
         "i", "4"},
        {"line-ending",
         [this](const Glib::VariantBase& p) {
             Editor::CodeView* e = editor();
             int value = 0;
             if (!e || !parameter(p, value)) return;
             e->set_line_ending(static_cast<GtkSourceNewlineType>(value));
             set_state("line-ending", Glib::Variant<int>::create(value));
         },
         "i", "2"},
        {"language",
         [this](const Glib::VariantBase& p) {
             Editor::CodeView* e = editor();
             std::string id;
             if (!e || !parameter(p, id)) return;
             e->set_language(id);
             set_state("language", Glib::Variant<Glib::ustring>::create(id));
         },
         "s", "'sql'"},
        {"encoding",
         [this](const Glib::VariantBase& p) {
             Editor::CodeView* e = editor();
             std::string charset;
             if (!e || !parameter(p, charset)) return;
             const GtkSourceEncoding* encoding = gtk_source_encoding_get_from_charset(charset.c_str());
             e->set_encoding(encoding ? encoding : gtk_source_encoding_get_utf8());
             set_state("encoding", Glib::Variant<Glib::ustring>::create(charset));
         },
         "s", "'UTF-8'"},
    });
    // A designer the program does not have yet is offered greyed out, never as an entry that
    // does nothing.
    Objects::register_builtin_worksheets();
    set_enabled("table", Objects::find_worksheet_type(std::string("TavrinObjectsTableView")) != nullptr);
    set_enabled("view", Objects::find_worksheet_type(std::string("TavrinObjectsStandardView")) != nullptr);
}

Workspace* WorkspaceActions::workspace() const {
    Workbench* window = get_manager() ? get_manager()->get_workbench() : nullptr;
    return window ? dynamic_cast<Workspace*>(window->get_workspace()) : nullptr;
}

Editor::CodeView* WorkspaceActions::editor() const {
    Workspace* ws = workspace();
    return ws && ws->get_is_work_view() ? ws->current_editor() : nullptr;
}

void WorkspaceActions::new_page(const char* type_name, const char* title, const char* icon, bool reuse) {
    Workspace* ws = workspace();
    auto* explorer = ws && ws->get_is_work_view() ? dynamic_cast<Objects::ExplorerView*>(ws->get_explorer()) : nullptr;
    const Objects::WorksheetType* type = Objects::find_worksheet_type(std::string(type_name));
    if (!explorer || !type) return;
    // The database and schema the explorer lists now; before its first listing, those it opened on.
    const auto& listing = explorer->get_listing();
    const bool listed = listing.kind != Providers::Contract::DBObject::Unknown;
    ws->build_page(type->type, title, icon, listed ? listing.database : explorer->get_database(),
                   listed ? listing.schema : explorer->get_schema(), "", "", reuse);
}

void WorkspaceActions::set_state(const char* name, const Glib::VariantBase& state) {
    auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(get_group()->lookup_action(name));
    if (action) action->set_state(state);
}

} // namespace Tavrin::Actions
