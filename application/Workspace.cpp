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
#include "application/Panes/FilePane.hpp"
#include "application/Panes/SnippetPane.hpp"
#include "application/Objects/ExplorerView.hpp"
#include "application/Objects/LayoutRestore.hpp"
#include "application/Objects/WorksheetTypes.hpp"
#include "application/Repository/RepositoryPane.hpp"
#include "application/Starter/StarterView.hpp"
#include "application/TApplication.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "application/Widgets/Toolbar.hpp"
#include "application/WorkspaceStatus.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Setting/GeneralSetting.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/AsyncComplete.hpp"
#include "core/Helpers/ServiceHelper.hpp"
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

namespace {

// The tab view a frame keeps its pages in. libpanel 1.0 has no call to pin a page of a frame, but
// its frames are tab views inside: pinning the page there keeps it first and without a close button.
AdwTabView* inner_tab_view(GtkWidget* widget) {
    if (ADW_IS_TAB_VIEW(widget)) return ADW_TAB_VIEW(widget);
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
        if (AdwTabView* found = inner_tab_view(c)) return found;
    return nullptr;
}

AdwTabPage* tab_page_of(PanelWidget* panel, AdwTabView** view = nullptr) {
    GtkWidget* frame = panel ? gtk_widget_get_ancestor(GTK_WIDGET(panel), PANEL_TYPE_FRAME) : nullptr;
    AdwTabView* tabs = frame ? inner_tab_view(frame) : nullptr;
    if (view) *view = tabs;
    return tabs ? adw_tab_view_get_page(tabs, GTK_WIDGET(panel)) : nullptr;
}

void set_pinned(PanelWidget* panel, bool pinned) {
    AdwTabView* tabs = nullptr;
    if (AdwTabPage* page = tab_page_of(panel, &tabs)) adw_tab_view_set_page_pinned(tabs, page, pinned);
}

bool is_pinned(PanelWidget* panel) {
    AdwTabPage* page = tab_page_of(panel);
    return page && adw_tab_page_get_pinned(page);
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool is_of_type(const Worksheet* sheet, const char* name) {
    const Objects::WorksheetType* type = Objects::find_worksheet_type(std::string(name));
    return sheet && type && std::type_index(typeid(*sheet)) == type->type;
}

// The pane of the object tree, as a widget and as the repository contract.
std::pair<Gtk::Widget*, Contracts::Ide::IRepository*> make_repository_pane() {
    auto* pane = Repository::RepositoryPane::create();
    return {pane, pane};
}

} // namespace

struct SaveRun {
    std::vector<Worksheet*> sheets;
    size_t next = 0;
    std::exception_ptr first_error;
    Verdane::AsyncCallback callback;
};

struct Workspace::CloseRequest {
    AdwTabPage* page = nullptr;
    AdwTabView* view = nullptr;
    CloseRequest(AdwTabView* v, AdwTabPage* p) : page(p), view(v) {
        g_object_ref(page);
        g_object_ref(view);
    }
    ~CloseRequest() {
        g_object_unref(page);
        g_object_unref(view);
    }
    CloseRequest(const CloseRequest&) = delete;
    CloseRequest& operator=(const CloseRequest&) = delete;
};

Workspace::Workspace() : Gtk::Box(Gtk::Orientation::VERTICAL) {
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
    dock_ = PANEL_DOCK(builder->get_object("dock")->gobj());
    grid_ = PANEL_GRID(g_object_ref(builder->get_object("grid")->gobj()));
    frame_left_ = PANEL_FRAME(builder->get_object("frame_left")->gobj());
    frame_right_ = PANEL_FRAME(builder->get_object("frame_right")->gobj());
    widget_snippet_ = PANEL_WIDGET(builder->get_object("widget_snippet")->gobj());
    widget_inspector_ = PANEL_WIDGET(builder->get_object("widget_inspector")->gobj());
    pane_repository_ = builder->get_widget<Gtk::Box>("pane_repository");
    widget_query_ = PANEL_WIDGET(builder->get_object("widget_query")->gobj());
    widget_model_ = PANEL_WIDGET(builder->get_object("widget_model")->gobj());
    pane_query_ = Panes::FilePane::create();
    pane_query_->set_name("query");
    builder->get_widget<Gtk::Box>("pane_query")->append(*pane_query_);
    pane_model_ = Panes::FilePane::create();
    pane_model_->set_name("model");
    builder->get_widget<Gtk::Box>("pane_model")->append(*pane_model_);
    pane_snippet_ = Panes::SnippetPane::create();
    builder->get_widget<Gtk::Box>("pane_snippet")->append(*pane_snippet_);
    pane_context_ = Panes::ContextPane::create();
    builder->get_widget<Gtk::Box>("pane_context")->append(*pane_context_);
    button_others_ = builder->get_widget<Gtk::MenuButton>("button_others");
    for (const char* id : {"button_object_new", "button_schema", "button_table", "button_view", "button_index",
                           "button_trigger", "button_routine", "button_user", "button_others"})
        toolbar_buttons_.push_back(builder->get_widget<Gtk::Widget>(id));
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

    // The dock's side toggles stand at both ends of the message.
    auto* status_start = builder->get_widget<Gtk::Box>("status_start");
    GtkWidget* dock_start = panel_toggle_button_new(dock_, PANEL_AREA_START);
    gtk_widget_set_tooltip_text(dock_start, _("Show or hide left pane"));
    gtk_accessible_update_property(GTK_ACCESSIBLE(dock_start), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   _("Show or hide left pane"), -1);
    Helpers::name_inner_buttons(dock_start, _("Show or hide left pane"));
    gtk_box_prepend(GTK_BOX(status_start->gobj()), dock_start);
    GtkWidget* dock_right = panel_toggle_button_new(dock_, PANEL_AREA_END);
    gtk_widget_set_tooltip_text(dock_right, _("Show or hide right pane"));
    gtk_accessible_update_property(GTK_ACCESSIBLE(dock_right), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   _("Show or hide right pane"), -1);
    Helpers::name_inner_buttons(dock_right, _("Show or hide right pane"));
    gtk_box_append(GTK_BOX(status_start->gobj()), dock_right);

    auto [pane, repository] = make_repository_pane();
    pane_repository_->append(*pane);
    repository_ = repository;

    // Every frame the grid makes (the first one now, and each split later) starts with an explorer.
    g_signal_connect(grid_, "create-frame", G_CALLBACK(Helpers::guarded<([](PanelGrid*, gpointer self) -> PanelFrame* {
                         return static_cast<Workspace*>(self)->create_frame();
                     })>),
                     this);
    PanelGridColumn* column = panel_grid_get_column(grid_, 0);
    panel_grid_column_get_row(column, 0);

    stack_->add(*work, "work");
    auto* starter = Starter::StarterView::create();
    stack_->add(*starter, "starter");
    starter_ = starter;
    stack_->set_visible_child("starter");
    starter->initialize();
    starter->grab_focus();

    if (auto setting = Verdane::Helpers::ServiceHelper::setting()) {
        if (const auto& general = setting->get_general()) {
            toolbar_->set_style(general->get_toolbar_main_text() ? Widgets::ToolbarStyle::Both
                                                                 : Widgets::ToolbarStyle::Icon);
            toolbar_->set_size(general->get_toolbar_main_icon() ? Gtk::IconSize::LARGE : Gtk::IconSize::NORMAL);
        }
    }
}

Workspace::~Workspace() {
    status_rebind_.disconnect();
    status_.reset();
    // The grid is held until here (the box drops its children before this runs), so its frames
    // stop calling back before they go.
    panel_grid_foreach_frame(
        grid_, Helpers::guarded<[](PanelFrame* frame, gpointer self) { g_signal_handlers_disconnect_by_data(frame, self); }>,
        this);
    g_signal_handlers_disconnect_by_data(grid_, this);
    g_object_unref(grid_);
}

void Workspace::set_tab_view(AdwTabView* view, AdwTabPage* page) {
    view_ = view;
    page_ = page;
}

bool Workspace::get_is_work_view() const { return stack_->get_visible_child_name() == "work"; }

PanelFrame* Workspace::create_frame() {
    auto* explorer = Gtk::make_managed<Objects::ExplorerView>();
    panel_widget_set_needs_attention(explorer->get_panel(), TRUE);
    if (connection_) init_explorer(explorer);

    auto* frame = PANEL_FRAME(panel_frame_new());
    GtkWidget* header = panel_frame_tab_bar_new();
    Helpers::name_menu_buttons(header, _("Page menu"));
    panel_frame_tab_bar_set_expand_tabs(PANEL_FRAME_TAB_BAR(header), FALSE);
    panel_frame_set_header(frame, PANEL_FRAME_HEADER(header));
    Helpers::follow_tab_close_buttons(inner_tab_view(GTK_WIDGET(frame)), header);
    panel_frame_add(frame, explorer->get_panel());
    set_pinned(explorer->get_panel(), true);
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

void Workspace::init_explorer(Worksheet* explorer) {
    if (!explorer || !connection_) return;
    std::string database, schema, name;
    GtkTreeListRow* row = nullptr;
    if (repository_ && repository_->tree_list_selected(&row)) {
        g_object_unref(row);
        // A row of a database object opens the explorer there; any other row opens it nowhere.
        if (!repository_->selected_object(database, schema, name)) database.clear(), schema.clear(), name.clear();
        explorer->initialize(connection_, database, schema, name, "");
        return;
    }
    auto server = connection_->get_server();
    explorer->initialize(connection_, server ? server->get_initial() : std::string(), "", "", "");
}

void Workspace::on_visible_page_changed(PanelFrame* frame) {
    Worksheet* sheet = Worksheet::from_panel(panel_frame_get_visible_child(frame));
    if (is_of_type(sheet, "TavrinObjectsQueryView")) {
        panel_frame_set_visible_child(frame_right_, widget_snippet_);
        panel_dock_set_reveal_end(dock_, TRUE);
    } else if (is_of_type(sheet, "TavrinObjectsModelView")) {
        panel_frame_set_visible_child(frame_right_, widget_inspector_);
        panel_dock_set_reveal_end(dock_, TRUE);
    }
    queue_status_rebind();
}

// After the frames have settled which page is in front (a focus change reaches the grid's record
// of the frame used last only after the controllers saw it).
void Workspace::queue_status_rebind() {
    if (status_rebind_.connected()) return;
    status_rebind_ = Glib::signal_idle().connect(
        [this] {
            refresh_status();
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
}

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
    // The running application's documents folder; none in a window of its own (as in tests).
    auto app = std::dynamic_pointer_cast<TApplication>(Glib::wrap(g_application_get_default(), true));
    const std::string document = app ? app->get_document() : std::string();
    if (!document.empty()) {
        auto setting = Verdane::Helpers::ServiceHelper::setting();
        const auto& general = setting ? setting->get_general() : nullptr;
        const auto place = IntelliSense::DataHostManager::snippet_place(
            general ? general->get_snippet_mode() : 1, document, provider, server ? server->get_uuid() : std::string(),
            title);
        snippet_key_ = place.key;
        IntelliSense::DataHostManager::get_singleton().register_snippets(place.key, place.folder);
    }
    if (repository_) repository_->initialize(this, connection);
    if (auto snippets = get_snippets()) pane_snippet_->initialize(snippets);
    pane_context_->initialize(connection);
    init_explorer(dynamic_cast<Objects::ExplorerView*>(get_explorer()));
    refresh_status();
    adapt_toolbar(provider);
    if (document.empty()) return;
    const std::string folder = Helpers::connection_folder(document, provider, title);
    std::weak_ptr<int> alive = alive_;
    // The file panes list their folders once these exist: the open makes them meanwhile, and this
    // makes sure of them off the main loop (a failure was shown by the open).
    Verdane::Async::run<std::string>(
        nullptr, [folder] { return Helpers::make_connection_folders(folder); },
        [this, alive, folder](const Verdane::AsyncResultPtr&) {
            if (alive.expired() || closing_) return;
            pane_query_->initialize(Glib::build_filename(folder, "Queries"));
            pane_model_->initialize(Glib::build_filename(folder, "Models"));
        });
}

Panes::FilePane* Workspace::get_visible_file_pane() const {
    GtkWidget* shown = GTK_WIDGET(panel_frame_get_visible_child(frame_left_));
    if (shown == GTK_WIDGET(widget_query_)) return pane_query_;
    if (shown == GTK_WIDGET(widget_model_)) return pane_model_;
    return nullptr;
}

std::shared_ptr<Gio::ListModel> Workspace::get_snippets() const {
    if (snippet_key_.empty()) return nullptr;
    return IntelliSense::DataHostManager::get_singleton().get_snippets(snippet_key_);
}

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

Gtk::Widget* Workspace::get_toolbar_button(const std::string& id) const {
    for (Gtk::Widget* b : toolbar_buttons_) {
        const char* own = gtk_buildable_get_buildable_id(GTK_BUILDABLE(b->gobj()));
        if (own && id == own) return b;
    }
    return nullptr;
}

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
    Worksheet* sheet = kind ? kind->create() : nullptr;
    if (!sheet) return nullptr;
    PanelWidget* panel = sheet->get_panel();
    sheet->set_icon_name(icon);
    panel_widget_set_menu_model(panel, menu_page_ ? menu_page_->gobj() : nullptr);
    panel_widget_set_kind(panel, "document");
    sheet->initialize(connection_, database, schema, object, extend);
    sheet->set_title(found.empty() ? title : std::to_string(found.size() + 1) + " - " + title);

    sheet->signal_destroy().connect(sigc::bind(sigc::mem_fun(*this, &Workspace::forget_worksheet), sheet));
    worksheets_.push_back(sheet);

    // Closing a modified page through the dock asks, and "Save" saves the worksheet.
    PanelSaveDelegate* delegate = panel_save_delegate_new();
    panel_save_delegate_set_title(delegate, sheet->get_title().c_str());
    panel_save_delegate_set_icon_name(delegate, icon.c_str());
    g_signal_connect(delegate, "save", G_CALLBACK(Helpers::guarded<([](PanelSaveDelegate*, GTask* task, gpointer data) -> gboolean {
                         auto* panel = PANEL_WIDGET(data);
                         Worksheet* sheet = Worksheet::from_panel(panel);
                         if (!sheet) {
                             g_task_return_boolean(task, FALSE);
                             return TRUE;
                         }
                         g_object_ref(task);
                         g_object_ref(panel);
                         sheet->save([task, panel](const Verdane::AsyncResultPtr& result) {
                             std::string error;
                             try {
                                 if (Worksheet* s = Worksheet::from_panel(panel)) s->save_finish(result);
                             } catch (const Tavrin::Error& e) {
                                 error = e.message();
                             } catch (const std::exception& e) {
                                 error = e.what();
                             }
                             if (error.empty()) g_task_return_boolean(task, TRUE);
                             else g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", error.c_str());
                             g_object_unref(panel);
                             g_object_unref(task);
                         });
                         return TRUE;
                     })>),
                     panel);
    g_signal_connect(delegate, "discard", G_CALLBACK(Helpers::guarded<([](PanelSaveDelegate*, gpointer data) {
                         panel_widget_force_close(PANEL_WIDGET(data));
                     })>),
                     panel);
    panel_widget_set_save_delegate(panel, delegate);
    g_object_unref(delegate);

    panel_grid_add(grid_, panel);
    panel_widget_raise(panel);
    panel_widget_focus_default(panel);
    return sheet;
}

void Workspace::forget_worksheet(Worksheet* sheet) {
    worksheets_.erase(std::remove(worksheets_.begin(), worksheets_.end(), sheet), worksheets_.end());
}

std::vector<IWorksheet*> Workspace::find_worksheets(const std::string& title, std::optional<std::type_index> type) const {
    std::vector<IWorksheet*> found;
    for (auto it = worksheets_.rbegin(); it != worksheets_.rend(); ++it) {
        Worksheet* sheet = *it;
        if (!sheet->is_placed()) continue; // closed, not yet gone
        if (!ends_with(sheet->get_title(), title)) continue;
        if (type && std::type_index(typeid(*sheet)) != *type) continue;
        found.push_back(sheet);
    }
    return found;
}

std::vector<IWorksheet*> Workspace::get_worksheets() const {
    std::vector<IWorksheet*> open;
    for (Worksheet* sheet : worksheets_)
        if (sheet->is_placed()) open.push_back(sheet);
    return open;
}

void Workspace::show_worksheet(IWorksheet* sheet) {
    auto* worksheet = dynamic_cast<Worksheet*>(sheet);
    if (!worksheet) {
        g_critical("show_worksheet: PANEL_IS_WIDGET (sheet)");
        return;
    }
    panel_widget_raise(worksheet->get_panel());
}

void Workspace::close_worksheet(const std::string& name) {
    for (auto it = worksheets_.rbegin(); it != worksheets_.rend(); ++it) {
        Worksheet* sheet = *it;
        if (!sheet->is_placed() || sheet->get_object() != name) continue;
        worksheets_.erase(std::next(it).base());
        panel_widget_close(sheet->get_panel());
        return;
    }
}

Gtk::Widget* Workspace::get_frame(int position) const {
    if (position == 2) return Glib::wrap(GTK_WIDGET(frame_left_));
    if (position == 3) return Glib::wrap(GTK_WIDGET(frame_right_));
    return nullptr;
}

Worksheet* Workspace::get_frame_page(unsigned index) const {
    PanelFrame* frame = panel_grid_get_most_recent_frame(grid_);
    if (!frame || index >= panel_frame_get_n_pages(frame)) return nullptr;
    return Worksheet::from_panel(panel_frame_get_page(frame, index));
}

IWorksheet* Workspace::get_explorer() const { return get_frame_page(0); }

Worksheet* Workspace::current_page() const {
    PanelFrame* frame = panel_grid_get_most_recent_frame(grid_);
    if (!frame || panel_frame_get_empty(frame)) return nullptr;
    return Worksheet::from_panel(panel_frame_get_visible_child(frame));
}

IWorksheet* Workspace::get_worksheet() const { return current_page(); }

void Workspace::set_icon(const std::string& icon) {
    icon_ = icon;
    if (page_) {
        GIcon* gicon = g_themed_icon_new(icon.c_str());
        adw_tab_page_set_icon(page_, gicon);
        g_object_unref(gicon);
    }
}

void Workspace::set_title(const std::string& title) {
    title_ = title;
    if (page_) adw_tab_page_set_title(page_, title.c_str());
    signal_titled().emit(title);
}

// Status bar

Editor::CodeView* Workspace::current_editor() const {
    Worksheet* sheet = current_page();
    return sheet ? sheet->get_view_editor() : nullptr;
}

void Workspace::refresh_status() {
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
    Worksheet* sheet = current_page();
    if (!sheet) {
        g_critical("action_tab_save: the current page is no worksheet");
        return;
    }
    std::weak_ptr<int> alive = alive_;
    sheet->save([this, alive, panel = sheet->get_panel()](const Verdane::AsyncResultPtr& result) {
        if (alive.expired()) return;
        try {
            if (Worksheet* s = Worksheet::from_panel(panel)) s->save_finish(result);
        } catch (const Tavrin::Error& e) {
            Dialogs::MessageBox::error(this, Tools::format_text(_("Failed to save: %s"), e.message()));
        }
    });
}

void Workspace::action_tab_pin() {
    if (Worksheet* sheet = current_page()) set_pinned(sheet->get_panel(), true);
}

void Workspace::action_tab_unpin() {
    Worksheet* sheet = current_page();
    // The explorer stays first in its frame.
    if (sheet && sheet != get_frame_page(0)) set_pinned(sheet->get_panel(), false);
}

void Workspace::action_tab_close_this() {
    Worksheet* sheet = current_page();
    if (!sheet || is_pinned(sheet->get_panel())) return;
    panel_widget_close(sheet->get_panel());
}

// Saving and closing

void Workspace::save(Verdane::AsyncCallback callback) {
    auto run = std::make_shared<SaveRun>();
    run->sheets = worksheets_;
    run->callback = std::move(callback);
    save_next(run);
}

void Workspace::save_next(const std::shared_ptr<SaveRun>& run) {
    while (run->next < run->sheets.size()) {
        Worksheet* sheet = run->sheets[run->next++];
        // A worksheet closed meanwhile is no longer in the list.
        if (std::find(worksheets_.begin(), worksheets_.end(), sheet) == worksheets_.end() || !sheet->is_placed() ||
            !sheet->get_dirty())
            continue;
        std::weak_ptr<int> alive = alive_;
        sheet->save([this, alive, run, panel = sheet->get_panel()](const Verdane::AsyncResultPtr& result) {
            try {
                Worksheet* s = Worksheet::from_panel(panel);
                if (!s) throw Tavrin::Error("UI", -1, _("The worksheet was closed while it was being saved"));
                s->save_finish(result);
            } catch (...) {
                if (!run->first_error) run->first_error = std::current_exception();
            }
            if (alive.expired()) {
                Verdane::Async::complete(std::move(run->callback), {}, run->first_error);
                return;
            }
            save_next(run);
        });
        return;
    }
    Verdane::Async::complete(std::move(run->callback), {}, run->first_error);
}

void Workspace::save_finish(const Verdane::AsyncResultPtr& result) {
    if (result) result->value<void>();
}

void Workspace::load_layout(Verdane::AsyncCallback callback) {
    if (connection_) Objects::load_layout(*this, std::move(callback));
    else Verdane::Async::complete(std::move(callback));
}

int Workspace::load_layout_finish(const Verdane::AsyncResultPtr& result) {
    if (!result) return 0;
    try {
        return result->value<int>();
    } catch (const std::bad_any_cast&) {
        return 0; // completed without a layout
    }
}

void Workspace::save_layout(Verdane::AsyncCallback callback) {
    if (connection_) Objects::save_layout(*this, std::move(callback));
    else Verdane::Async::complete(std::move(callback));
}

void Workspace::save_layout_finish(const Verdane::AsyncResultPtr& result) {
    if (result) result->value<void>();
}

void Workspace::try_close(AdwTabPage* page) {
    if (!page) {
        g_critical("try_close: page != NULL");
        return;
    }
    auto request = std::make_shared<CloseRequest>(view_, page);
    if (!get_is_work_view()) {
        signal_closed().emit(this);
        adw_tab_view_close_page_finish(request->view, page, TRUE);
        return;
    }
    // A second request while one is asking or saving waits for the first.
    if (closing_) {
        adw_tab_view_close_page_finish(request->view, page, FALSE);
        return;
    }
    const bool dirty = std::any_of(worksheets_.begin(), worksheets_.end(),
                                   [](Worksheet* s) { return s->is_placed() && s->get_dirty(); });
    if (!dirty) {
        closing_ = true;
        close_after_saves(request, false);
        return;
    }
    closing_ = true;
    std::weak_ptr<int> alive = alive_;
    Dialogs::MessageBox::ask_confirm(
        this, _("Do you want to save changes?"), _("Warning: app will cache SQL only, not others."),
        {_("Cancel"), _("Don't save"), _("Save")}, [this, alive, request](const Verdane::AsyncResultPtr& result) {
            const int answer = Dialogs::MessageBox::ask_confirm_finish(result);
            if (alive.expired()) return;
            if (answer == 1 || answer == 2) close_after_saves(request, answer == 2);
            else refuse_close(request, {});
        });
}

void Workspace::close_after_saves(const std::shared_ptr<CloseRequest>& request, bool save_worksheets) {
    std::weak_ptr<int> alive = alive_;
    auto layout = [this, alive, request] {
        if (alive.expired()) return;
        save_layout([this, alive, request](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            try {
                save_layout_finish(result);
            } catch (const Tavrin::Error& e) {
                // The old backup and layout are intact: the user chooses between them and closing.
                Dialogs::MessageBox::ask_proceed(
                    this, Tools::format_text(_("Failed to keep the unsaved text: %s"), e.message()), _("Cancel"),
                    _("Close without the backup"), [this, alive, request](const Verdane::AsyncResultPtr& answer) {
                        if (alive.expired()) return;
                        if (Dialogs::MessageBox::ask_proceed_finish(answer) == 1) closing_steps(request);
                        else refuse_close(request, {});
                    });
                return;
            }
            closing_steps(request);
        });
    };
    if (!save_worksheets) {
        layout();
        return;
    }
    save([this, alive, request, layout](const Verdane::AsyncResultPtr& result) {
        if (alive.expired()) return;
        try {
            save_finish(result);
        } catch (const Tavrin::Error& e) {
            // What could not be saved stays open: the tab keeps it.
            refuse_close(request, e.message());
            return;
        } catch (const std::exception& e) {
            refuse_close(request, e.what());
            return;
        }
        layout();
    });
}

void Workspace::refuse_close(const std::shared_ptr<CloseRequest>& request, const std::string& error) {
    closing_ = false;
    adw_tab_view_close_page_finish(request->view, request->page, FALSE);
    if (!error.empty())
        Dialogs::MessageBox::error(this, Tools::format_text(_("The tab stays open: saving failed: %s"), error));
}

void Workspace::closing_steps(const std::shared_ptr<CloseRequest>& request) {
    // A store of this connection's own is saved and let go; shared ones stay for other tabs.
    auto setting = Verdane::Helpers::ServiceHelper::setting();
    const auto& general = setting ? setting->get_general() : nullptr;
    auto server = connection_ ? connection_->get_server() : nullptr;
    if (general && general->get_snippet_mode() == 2 && server)
        IntelliSense::DataHostManager::get_singleton().shutdown_snippets(server->get_uuid());
    // The connection closes on a worker: the driver may still be busy with a statement of this tab.
    if (auto connection = std::move(connection_))
        Verdane::Async::run<void>(connection, [connection] { connection->close(); }, nullptr);
    signal_closed().emit(this);
    adw_tab_view_close_page_finish(request->view, request->page, TRUE);
}

} // namespace Tavrin
