/*
 * Fills one window tab with a stack that opens on a start page and turns to the work area once a
 * connection is bound. build_repository binds that connection and hands it to the object tree, the
 * context pane and the explorer; from then on build_page can make worksheets on it. Separate
 * helper objects run the dock, the status bar, the list of sheets and the closing, and this class
 * passes calls and events between them. Tab commands and the status bar take their page from the
 * frame used last, so focus decides what they act on. Callbacks that may outlive the workspace
 * test a weak token before touching it.
 */
#include "application/Workspace.hpp"
#include "Providers/Contract/ProviderName.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Helpers/ActionHelper.hpp"
#include "application/Helpers/ConnectionFolder.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "services/IntelliSense/DataHostManager.hpp"
#include "application/Panes/ContextPane.hpp"
#include "application/Panes/SnippetPane.hpp"
#include "application/Objects/ExplorerView.hpp"
#include "application/Objects/LayoutRestore.hpp"
#include "application/Objects/WorksheetTypes.hpp"
#include "application/Starter/StarterView.hpp"
#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "application/WorkspaceClosing.hpp"
#include "application/WorkspaceDock.hpp"
#include "application/WorkspaceSheets.hpp"
#include "application/WorkspaceStatus.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Setting/GeneralSetting.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/AsyncComplete.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ServerSetting.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <giomm/menu.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <glibmm/ustring.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtksourceview/gtksource.h>
#include <gtkmm/builder.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/stack.h>
#include <libpanel.h>

#include <algorithm>
#include <cstring>

namespace Tavrin {

using Contracts::Ide::IWorksheet;
using Objects::Worksheet;

// Builds both stack pages at once, but binds no connection. The order counts: the status bar and
// the dock take their widgets from the same builder, the closing helper is given the sheet list,
// and the frame handler must be connected before the grid is asked for its first frame.
Workspace::Workspace(Contracts::Ide::IApplication* application)
    : Gtk::Box(Gtk::Orientation::VERTICAL), application_(application) {
    // The dock library is set up by the first workspace, not at start-up (a second call does nothing).
    panel_init();
    set_hexpand(true);
    set_vexpand(true);
    Objects::register_builtin_worksheets();

    stack_ = Gtk::make_managed<Gtk::Stack>();
    stack_->set_transition_type(Gtk::StackTransitionType::CROSSFADE);
    stack_->set_vexpand(true);
    append(*stack_);

    auto builder = Gtk::Builder::create_from_resource("/app/ui/workspace.ui");
    auto* work = builder->get_widget<Gtk::Box>("workspace_work");
    toolbar_ = Gtk::Builder::get_widget_derived<Widgets::Toolbar>(builder, "toolbar");
    button_others_ = builder->get_widget<Gtk::MenuButton>("button_others");
    // get_toolbar_button searches this list and no other place, so a button left out here would be
    // silently skipped when adapt_toolbar tries to hide it.
    for (const char* id : {"button_object_new", "button_schema", "button_table", "button_view", "button_index",
                           "button_trigger", "button_routine", "button_user", "button_others"})
        toolbar_buttons_.push_back(builder->get_widget<Gtk::Widget>(id));
    // The cast gives null both for an unknown id and for an object that is no menu. g_error then
    // ends the process, so a broken resource shows up with the first workspace rather than later
    // as an empty menu.
    auto menu = [&builder](const char* id) {
        auto model = std::dynamic_pointer_cast<Gio::MenuModel>(builder->get_object(id));
        if (!model) g_error("workspace.ui lacks the menu %s", id);
        return model;
    };
    menu_page_ = menu("menu_page");
    menu_mysql_ = menu("menu_mysql");
    menu_mariadb_ = menu("menu_mariadb");
    menu_postgresql_ = menu("menu_postgresql");

    status_ = std::make_unique<WorkspaceStatus>(builder);
    dock_ = std::make_unique<WorkspaceDock>(builder, *builder->get_widget<Gtk::Box>("status_start"), application_);
    repository_ = dock_->get_repository();
    // Made before the closing helper, which is given a reference to it; the destructor lets them
    // go in the opposite order.
    sheets_ = std::make_unique<WorkspaceSheets>();
    closing_ = std::make_unique<WorkspaceClosing>(*this, *sheets_);

    // Every frame the grid makes (the first one now, and each split later) starts with an explorer.
    g_signal_connect(dock_->get_grid(), "create-frame", G_CALLBACK(Helpers::guarded<([](PanelGrid*, gpointer self) -> PanelFrame* {
                         return static_cast<Workspace*>(self)->create_frame();
                     })>),
                     this);
    // Asking for column 0 and its row 0 makes the grid create them, which raises "create-frame".
    // Done before the handler was connected, the first frame would come without an explorer. No
    // connection exists yet, so that explorer stays uninitialised until build_repository.
    PanelGridColumn* column = panel_grid_get_column(dock_->get_grid(), 0);
    panel_grid_column_get_row(column, 0);

    stack_->add(*work, "work");
    auto* starter = Starter::StarterView::create(application_ ? application_->get_links() : nullptr);
    stack_->add(*starter, "starter");
    starter_ = starter;
    // A GtkStack shows the first child it was given, here "work", so the start page has to be
    // chosen explicitly; otherwise get_is_work_view would be true with no connection.
    stack_->set_visible_child("starter");
    starter->initialize();
    starter->grab_focus();

    // Without an application, settings or a general section, the toolbar keeps the style and size
    // it was built with.
    if (auto setting = application_ ? application_->get_setting() : nullptr) {
        if (const auto& general = setting->get_general()) {
            toolbar_->set_style(general->get_toolbar_main_text() ? Widgets::ToolbarStyle::Both
                                                                 : Widgets::ToolbarStyle::Icon);
            toolbar_->set_size(general->get_toolbar_main_icon() ? Gtk::IconSize::LARGE : Gtk::IconSize::NORMAL);
        }
    }
}

Workspace::~Workspace() {
    // The queued idle callback reads both the dock and the status bar, so it is cut before either
    // goes.
    status_rebind_.disconnect();
    status_.reset();
    // The dock holds the grid until here (the box drops its children before this runs), so its
    // frames stop calling back before they go.
    PanelGrid* grid = dock_->get_grid();
    // Handlers are matched by their data pointer: this removes those connected with this workspace
    // as data. A handler added to a frame with other data would stay connected while the dock is
    // torn down.
    panel_grid_foreach_frame(
        grid, Helpers::guarded<[](PanelFrame* frame, gpointer self) { g_signal_handlers_disconnect_by_data(frame, self); }>,
        this);
    g_signal_handlers_disconnect_by_data(grid, this);
    closing_.reset();
    sheets_.reset();
    dock_.reset();
}

// Only stores the pointers. set_icon and set_title reach the tab through the stored page, so
// values set before this call are remembered but not shown on the tab.
void Workspace::set_tab_view(AdwTabView* view, AdwTabPage* page) {
    view_ = view;
    page_ = page;
}

bool Workspace::get_is_work_view() const { return stack_->get_visible_child_name() == "work"; }

// Runs for the first frame and again for each split. A split made after the connection was bound
// gets a ready explorer at once; the first frame's explorer waits for build_repository. Its panel
// goes in first because get_explorer and action_tab_unpin take page 0 to be the explorer.
PanelFrame* Workspace::create_frame() {
    auto* explorer = Gtk::make_managed<Objects::ExplorerView>(application_);
    panel_widget_set_needs_attention(explorer->get_panel(), TRUE);
    if (connection_) init_explorer(explorer);

    PanelFrame* frame = dock_->make_frame(explorer->get_panel());
    g_signal_connect(frame, "notify::visible-child", G_CALLBACK(Helpers::guarded<([](PanelFrame* f, GParamSpec*, gpointer self) {
                         static_cast<Workspace*>(self)->on_visible_page_changed(f);
                     })>),
                     this);
    // The page in front is that of the frame used last: focus moving into another frame changes it.
    auto focus = Gtk::EventControllerFocus::create();
    focus->signal_enter().connect(sigc::mem_fun(*this, &Workspace::queue_status_rebind)); // cut when we go
    Glib::wrap(GTK_WIDGET(frame))->add_controller(focus);
    return frame;
}

// Picks the starting place from the tree's selection, else from the server. With nothing selected
// and a server whose initial value is "shop", the explorer gets database "shop" and empty schema
// and object; with a selected object row it gets that row's three names instead.
void Workspace::init_explorer(Worksheet* explorer) {
    if (!explorer || !connection_) return;
    std::string database, schema, name;
    GtkTreeListRow* row = nullptr;
    if (repository_ && repository_->tree_list_selected(&row)) {
        // Only the fact that a row is selected matters here, so the reference handed out through
        // the pointer is released at once; the names are read from the repository separately.
        g_object_unref(row);
        // A row of a database object opens the explorer there; any other row opens it nowhere.
        if (!repository_->selected_object(database, schema, name)) database.clear(), schema.clear(), name.clear();
        explorer->initialize(connection_, database, schema, name, "");
        return;
    }
    auto server = connection_->get_server();
    explorer->initialize(connection_, server ? server->get_initial() : std::string(), "", "", "");
}

// The dock follows the page of the frame that changed, whereas the queued refresh looks at the
// frame used last. The two can differ when a page changes in a frame without focus.
void Workspace::on_visible_page_changed(PanelFrame* frame) {
    dock_->follow_page(Worksheet::from_panel(panel_frame_get_visible_child(frame)));
    queue_status_rebind();
}

// After the frames have settled which page is in front (a focus change reaches the grid's record
// of the frame used last only after the controllers saw it).
void Workspace::queue_status_rebind() {
    // Requests are merged: if a page change and a focus change both arrive before the idle
    // callback runs, the second returns here and one refresh serves both. Returning false from the
    // callback removes it, so the next request can queue again.
    if (status_rebind_.connected()) return;
    // High idle priority lets the frames settle first, yet still runs ahead of ordinary idle work.
    status_rebind_ = Glib::signal_idle().connect(
        [this] {
            refresh_status();
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
}

// Moves the tab from the start page to the work area. A null connection is logged and changes
// nothing. The connection is stored first because init_explorer and get_folder read it from the
// member rather than from an argument.
void Workspace::build_repository(const Contracts::Ide::ConnectionPtr& connection) {
    if (!connection) {
        g_critical("build_repository: connection != NULL");
        return;
    }
    connection_ = connection;
    stack_->set_visible_child("work");
    auto server = connection->get_server();
    const std::string provider = server ? server->get_provider() : std::string();
    const std::string title = server ? server->get_title() : std::string();
    const std::string document = application_ ? application_->get_document() : std::string();
    // A non-empty document implies an application, which is why the block uses the pointer without
    // testing it. With no document no snippet key is set here, and the method later returns before
    // the file panes are started.
    if (!document.empty()) {
        auto setting = application_->get_setting();
        const auto& general = setting ? setting->get_general() : nullptr;
        const auto place = IntelliSense::DataHostManager::snippet_place(
            general ? general->get_snippet_mode() : 1, document, provider, server ? server->get_uuid() : std::string(),
            title);
        // The key must be stored and registered before get_snippets is called below, since that
        // looks the list up by this key and gives null while it is empty.
        snippet_key_ = place.key;
        application_->get_datahosts().register_snippets(place.key, place.folder);
    }
    if (repository_) repository_->initialize(this, connection);
    if (auto snippets = get_snippets()) get_snippet_pane()->initialize(snippets);
    get_context_pane()->initialize(connection);
    // This reaches the first page of the frame used last, normally the explorer made before there
    // was a connection. If that page is of another type the cast gives null and init_explorer does
    // nothing.
    init_explorer(dynamic_cast<Objects::ExplorerView*>(get_explorer()));
    refresh_status();
    adapt_toolbar(provider);
    if (document.empty()) return;
    // Worked out here and copied into the task, so the work off the main loop needs nothing from
    // the workspace, which may be gone by then.
    const std::string folder = get_folder();
    std::weak_ptr<int> alive = alive_;
    // The file panes list their folders once these exist: the open makes them meanwhile, and this
    // makes sure of them off the main loop (a failure was shown by the open).
    Verdane::Async::run<std::string>(
        nullptr, [folder] { return Helpers::make_connection_folders(folder); },
        [this, alive, folder](const Verdane::AsyncResultPtr&) {
            // The token is tested first because closing_ belongs to the workspace and must not be
            // read once that is destroyed. The result is not examined, so the panes start whether
            // or not this attempt made the folders.
            if (alive.expired() || closing_->is_closing()) return;
            dock_->start_file_panes(folder);
        });
}

std::string Workspace::get_folder() const {
    return Helpers::connection_folder_of(application_ ? application_->get_document() : std::string(),
                                         connection_ ? connection_->get_server() : nullptr);
}

Panes::FilePane* Workspace::get_visible_file_pane() const { return dock_->get_visible_file_pane(); }
Panes::FilePane* Workspace::get_query_pane() const { return dock_->get_query_pane(); }
Panes::FilePane* Workspace::get_model_pane() const { return dock_->get_model_pane(); }
Panes::SnippetPane* Workspace::get_snippet_pane() const { return dock_->get_snippet_pane(); }
Panes::ContextPane* Workspace::get_context_pane() const { return dock_->get_context_pane(); }
PanelDock* Workspace::get_dock() const { return dock_->get_dock(); }
PanelGrid* Workspace::get_grid() const { return dock_->get_grid(); }
PanelFrame* Workspace::get_frame_left() const { return dock_->get_frame_left(); }
PanelFrame* Workspace::get_frame_right() const { return dock_->get_frame_right(); }

// Gives null until build_repository has set a key, which callers have to expect: a connection
// opened without a document may have no snippets.
std::shared_ptr<Gio::ListModel> Workspace::get_snippets() const {
    if (snippet_key_.empty() || !application_) return nullptr;
    return application_->get_datahosts().get_snippets(snippet_key_);
}

// Fits the toolbar to what the provider offers. Hiding is one-way: after "mysql" has hidden
// button_schema, a call for "postgresql" would not bring it back, so this suits one provider per
// workspace. An unknown provider leaves the buttons and the menu as they were.
void Workspace::adapt_toolbar(const std::string& provider) {
    auto hide = [this](std::initializer_list<const char*> ids) {
        for (const char* id : ids)
            if (Gtk::Widget* b = get_toolbar_button(id)) b->set_visible(false);
    };
    namespace Provider = Providers::Contract::Provider;
    if (Provider::is(provider, Provider::mariadb)) {
        hide({"button_schema"});
        button_others_->set_menu_model(menu_mariadb_);
    } else if (Provider::is(provider, Provider::mysql)) {
        hide({"button_schema"});
        button_others_->set_menu_model(menu_mysql_);
    } else if (Provider::is(provider, Provider::postgresql)) {
        button_others_->set_menu_model(menu_postgresql_);
    } else if (Provider::is(provider, Provider::sqlite)) {
        hide({"button_routine", "button_user", "button_others"});
    } else if (Provider::is(provider, Provider::odbc)) {
        hide({"button_trigger", "button_user", "button_others"});
    }
}

Gtk::Widget* Workspace::get_status_widget(const std::string& id) const { return status_->get_widget(id); }

Gtk::Label* Workspace::get_message_label() const { return status_->get_message_label(); }

// Compares with the id from the UI file, which GTK keeps on the built widget. An id outside the
// collected toolbar buttons gives null, even if the UI file has such a widget.
Gtk::Widget* Workspace::get_toolbar_button(const std::string& id) const {
    for (Gtk::Widget* b : toolbar_buttons_) {
        const char* own = gtk_buildable_get_buildable_id(GTK_BUILDABLE(b->gobj()));
        if (own && id == own) return b;
    }
    return nullptr;
}

// Opens a worksheet, or with `reuse` raises the first one that matches title and type; that path
// needs no connection. Otherwise the result is null when no connection is bound, the type is not
// registered or its factory makes nothing, so callers must check it.
IWorksheet* Workspace::build_page(std::type_index type, const std::string& title, const std::string& icon,
                                  const std::string& database, const std::string& schema, const std::string& object,
                                  const std::string& extend, bool reuse) {
    auto found = find_worksheets(title, type);
    if (!found.empty() && reuse) {
        auto* sheet = dynamic_cast<Worksheet*>(found.front());
        show_worksheet(sheet);
        if (sheet) panel_widget_focus_default(sheet->get_panel());
        return sheet;
    }
    // A worksheet works on the tab's connection: none is made before one is bound.
    if (!connection_) return nullptr;
    const Objects::WorksheetType* kind = Objects::find_worksheet_type(type);
    Worksheet* sheet = kind ? kind->create(application_) : nullptr;
    if (!sheet) return nullptr;
    PanelWidget* panel = sheet->get_panel();
    sheet->set_icon_name(icon);
    panel_widget_set_menu_model(panel, menu_page_ ? menu_page_->gobj() : nullptr);
    panel_widget_set_kind(panel, "document");
    sheet->initialize(connection_, database, schema, object, extend);
    // Further sheets of the same title are numbered by how many were found: with two matches for
    // "orders" the new one becomes "3 - orders", while the first keeps the plain title.
    sheet->set_title(found.empty() ? title : std::to_string(found.size() + 1) + " - " + title);

    // Recorded and given its save delegate before it enters the grid, because adding or raising
    // the panel can change the visible page and call on_visible_page_changed straight away.
    sheets_->add(sheet);
    WorkspaceClosing::attach_save_delegate(sheet, icon);

    // The grid puts the panel into the frame used last. Raising it then makes it the visible page
    // there, and only after that is focus moved into it.
    panel_grid_add(dock_->get_grid(), panel);
    panel_widget_raise(panel);
    panel_widget_focus_default(panel);
    return sheet;
}

std::vector<IWorksheet*> Workspace::find_worksheets(const std::string& title, std::optional<std::type_index> type) const {
    return sheets_->find(title, type);
}

std::vector<IWorksheet*> Workspace::get_worksheets() const { return sheets_->placed(); }

void Workspace::show_worksheet(IWorksheet* sheet) {
    auto* worksheet = dynamic_cast<Worksheet*>(sheet);
    if (!worksheet) {
        g_critical("show_worksheet: PANEL_IS_WIDGET (sheet)");
        return;
    }
    panel_widget_raise(worksheet->get_panel());
}

void Workspace::close_worksheet(const std::string& name) { sheets_->close_object(name); }

Gtk::Widget* Workspace::get_frame(int position) const { return dock_->get_frame(position); }

// The index counts within the frame used last, so with a split grid the same index can give a
// different page once focus moves. An index past the end gives null.
Worksheet* Workspace::get_frame_page(unsigned index) const {
    PanelFrame* frame = panel_grid_get_most_recent_frame(dock_->get_grid());
    if (!frame || index >= panel_frame_get_n_pages(frame)) return nullptr;
    return Worksheet::from_panel(panel_frame_get_page(frame, index));
}

// Relies on the explorer being the first page of its frame. Each frame has its own, so the answer
// follows the focus.
IWorksheet* Workspace::get_explorer() const { return get_frame_page(0); }

// The common source for the status bar and the tab commands. It gives null when there is no frame
// or the frame is empty, so each caller tests the result.
Worksheet* Workspace::current_page() const {
    PanelFrame* frame = panel_grid_get_most_recent_frame(dock_->get_grid());
    if (!frame || panel_frame_get_empty(frame)) return nullptr;
    return Worksheet::from_panel(panel_frame_get_visible_child(frame));
}

IWorksheet* Workspace::get_worksheet() const { return current_page(); }

void Workspace::set_icon(const std::string& icon) {
    icon_ = icon;
    if (page_) {
        GIcon* gicon = g_themed_icon_new(icon.c_str());
        adw_tab_page_set_icon(page_, gicon);
        // The tab page holds its own reference to the icon, so the one from creation is dropped
        // here; without this each icon change would leak an object.
        g_object_unref(gicon);
    }
}

void Workspace::set_title(const std::string& title) {
    title_ = title;
    if (page_) adw_tab_page_set_title(page_, title.c_str());
    // Emitted even when no tab page is set, so listeners hear of titles given before set_tab_view.
    signal_titled().emit(title);
}

// Status bar

Editor::CodeView* Workspace::current_editor() const {
    Worksheet* sheet = current_page();
    return sheet ? sheet->get_view_editor() : nullptr;
}

void Workspace::refresh_status() {
    // This refresh does the work of a queued one, so the queued one is cancelled. The call also
    // runs inside that idle callback, where it merely drops a source that is about to end.
    status_rebind_.disconnect();
    status_->bind(current_page());
}

std::string Workspace::indent_label_of(GtkSourceView* view) { return WorkspaceStatus::indent_label_of(view); }

std::string Workspace::position_label_of(const Editor::CodeView& editor) {
    return WorkspaceStatus::position_label_of(editor);
}

std::size_t Workspace::selection_bytes(const GtkTextIter& start, const GtkTextIter& end) {
    return WorkspaceStatus::selection_bytes(start, end);
}

// Tab commands

void Workspace::action_tab_save() {
    // The page is settled when the command starts. Saving completes later, and the user may have
    // moved to another page by then, so the completion does not ask for the current page again.
    Worksheet* sheet = current_page();
    if (!sheet) {
        g_critical("action_tab_save: the current page is no worksheet");
        return;
    }
    std::weak_ptr<int> alive = alive_;
    sheet->save([this, alive, panel = sheet->get_panel()](const Verdane::AsyncResultPtr& result) {
        // Must come before any use of `this`, which also serves as the parent of the error dialog.
        if (alive.expired()) return;
        try {
            if (Worksheet* s = Worksheet::from_panel(panel)) s->save_finish(result);
        } catch (const Tavrin::Error& e) {
            // A failure reported through save_finish ends here as a dialog. Only Tavrin::Error is
            // caught in this handler; other exceptions pass on to whoever ran the callback.
            Dialogs::MessageBox::error(this, Tools::format_text(_("Failed to save: %s"), e.message()));
        }
    });
}

void Workspace::action_tab_pin() {
    if (Worksheet* sheet = current_page()) WorkspaceDock::set_pinned(sheet->get_panel(), true);
}

void Workspace::action_tab_unpin() {
    Worksheet* sheet = current_page();
    // The explorer stays first in its frame.
    if (sheet && sheet != get_frame_page(0)) WorkspaceDock::set_pinned(sheet->get_panel(), false);
}

void Workspace::action_tab_close_this() {
    Worksheet* sheet = current_page();
    // A pinned page has to be unpinned before this command closes it. As action_tab_unpin refuses
    // the first page of a frame, a pinned explorer stays open.
    if (!sheet || WorkspaceDock::is_pinned(sheet->get_panel())) return;
    panel_widget_close(sheet->get_panel());
}

// Saving and closing

void Workspace::save(Verdane::AsyncCallback callback) { closing_->save(std::move(callback)); }

void Workspace::save_finish(const Verdane::AsyncResultPtr& result) {
    // There is no value to hand back; reading it serves to let a failed save come out as an
    // exception. A null result counts as finished.
    if (result) result->value<void>();
}

// Without a connection there is no layout to load, but the callback is still completed, so a
// caller waiting on it can go on. load_layout_finish turns that empty completion into 0.
void Workspace::load_layout(Verdane::AsyncCallback callback) {
    if (connection_) Objects::load_layout(*this, std::move(callback));
    else Verdane::Async::complete(std::move(callback));
}

int Workspace::load_layout_finish(const Verdane::AsyncResultPtr& result) {
    if (!result) return 0;
    try {
        // Three outcomes: a stored count is returned as it is, a completion that carries no int
        // gives 0 through the cast failure below, and any other exception reaches the caller.
        return result->value<int>();
    } catch (const std::bad_any_cast&) {
        return 0; // completed without a layout
    }
}

// With no connection the callback completes without writing anything, so a closing sequence can
// treat every workspace alike.
void Workspace::save_layout(Verdane::AsyncCallback callback) {
    if (connection_) Objects::save_layout(*this, std::move(callback));
    else Verdane::Async::complete(std::move(callback));
}

void Workspace::save_layout_finish(const Verdane::AsyncResultPtr& result) {
    if (result) result->value<void>();
}

// Hands on the tab view stored by set_tab_view, so that must have been called before a close is
// tried.
void Workspace::try_close(AdwTabPage* page) { closing_->try_close(view_, page); }

} // namespace Tavrin
