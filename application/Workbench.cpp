/*
 * Runs the main window: it switches between a start page and a tab view of workspaces, restores
 * and stores the window's state, and drives start-up and closing. The settings must be handed over
 * before initialize(), which applies them and begins a chain of callbacks ending in
 * start_up_finished(). The tab view's signals decide which page of the two stacks shows and which
 * tab actions are enabled. Closing is asynchronous: the request is held back until the workspaces
 * have saved their layouts, and the window is destroyed later from the main loop.
 */
#include "application/Workbench.hpp"

#include "application/Helpers/AccessibleNames.hpp"
#include "application/Helpers/FirstFrame.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include "services/Business/OnlineConfig.hpp"
#include "services/Business/OnlineFeed.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Business/VersionUpdater.hpp"
#include "application/Extensions/ExtensionManager.hpp"
#include "application/Helpers/StyleHelper.hpp"
#include "application/Starter/HomeView.hpp"
#include "application/Starter/StarterView.hpp"
#include "services/Settings/Timeline.hpp"
#include "application/Starter/AdvertiseView.hpp"
#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "application/Workspace.hpp"
#include "core/Contracts/Setting/GeneralSetting.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stack.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>

namespace Tavrin {

using Contracts::Ide::IWorkspace;

namespace {
// The floor for the size both when it is restored and when it is stored.
constexpr int minimum_width = 960;
constexpr int minimum_height = 600;
// Tested as bits when read, but written one at a time; 0 stands for an ordinary window.
constexpr int state_maximized = 2;
constexpr int state_fullscreen = 8;

// Null for no page and for a page whose child is not a Workspace, so callers have to check.
Workspace* workspace_of(AdwTabPage* page) {
    if (!page) return nullptr;
    GtkWidget* child = adw_tab_page_get_child(page);
    return child ? dynamic_cast<Workspace*>(Glib::wrap(child)) : nullptr;
}
} // namespace

// The builder constructs the Workbench around the window object in the .ui file and passes
// `application` on to the constructor.
Workbench* Workbench::create(Contracts::Ide::IApplication* application) {
    auto builder = Gtk::Builder::create_from_resource("/app/ui/workbench.ui");
    auto* window = Gtk::Builder::get_widget_derived<Workbench>(builder, "workbench", application);
    return window;
}

Workbench::Workbench(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                     Contracts::Ide::IApplication* application)
    : Gtk::ApplicationWindow(cobject), application_(application) {
    // The interface says nothing about GTK, so the cast finds out whether the object is also a
    // Gtk::Application; a null application simply fails it.
    if (auto* gtk = dynamic_cast<Gtk::Application*>(application))
        gtk_window_set_application(GTK_WINDOW(gobj()), gtk->gobj());
    set_title(_("Tavrin"));
    set_icon_name("org.gnome.Tavrin");

    view_toast_ = ADW_TOAST_OVERLAY(builder->get_object("view_toast")->gobj());
    head_stack_ = builder->get_widget<Gtk::Stack>("head_stack");
    view_stack_ = builder->get_widget<Gtk::Stack>("view_stack");
    auto* starter = Starter::StarterView::create(application ? application->get_links() : nullptr);
    builder->get_widget<Gtk::Box>("starter_host")->append(*starter);
    view_starter_ = starter;
    header_row_ = builder->get_widget<Gtk::Widget>("header_row");
    view_client_ = ADW_TAB_VIEW(builder->get_object("view_client")->gobj());
    // Destroying the window finalizes the tab view before this object is deleted: the pointer is
    // cleared then, so the destructor does not reach into a freed view.
    g_object_add_weak_pointer(G_OBJECT(view_client_), reinterpret_cast<gpointer*>(&view_client_));

    auto* title = ADW_WINDOW_TITLE(builder->get_object("window_title")->gobj());
    adw_window_title_set_title(title, get_title().c_str());
    adw_window_title_set_subtitle(title, _("SQL client and admin tool for popular databases"));

    // One provider for the window's lifetime: update_titlebar_style() reloads it rather than
    // adding a new one for each style.
    titlebar_provider_ = Gtk::CssProvider::create();

    builder->get_widget<Gtk::Button>("button_new")->signal_clicked().connect([this] { create_workspace(); });
    // The main menu's popover (a widget for each item) is made when it is first opened rather than
    // before the window shows.
    auto* menu_button = builder->get_widget<Gtk::MenuButton>("button_menu");
    menu_button->set_create_popup_func(
        [menu_button, menu = std::dynamic_pointer_cast<Gio::MenuModel>(builder->get_object("main_menu"))] {
            // The function runs at every opening; the test keeps the menu from being set, and its
            // popover built, more than once.
            if (!menu_button->get_menu_model()) menu_button->set_menu_model(menu);
        });

    tab_bar_host_ = builder->get_widget<Gtk::Box>("tab_bar_host");
    // Connected with `this` as data, which is what lets the destructor and finish_close() find and
    // disconnect these handlers. The swapped form passes it as the first argument.
    g_signal_connect_swapped(view_client_, "page-attached",
                             G_CALLBACK(Helpers::guarded<[](Workbench* self) { self->on_page_attached(); }>), this);
    g_signal_connect_swapped(view_client_, "page-detached",
                             G_CALLBACK(Helpers::guarded<[](Workbench* self) { self->on_page_detached(); }>), this);
    g_signal_connect(view_client_, "close-page",
                     G_CALLBACK(Helpers::guarded<[](AdwTabView*, AdwTabPage* page, gpointer) -> gboolean {
                         // Every tab holds a workspace, which finishes the close itself.
                         if (auto* ws = workspace_of(page)) ws->try_close(page);
                         // Stopping the signal keeps the tab view from confirming the close at
                         // once; the page stays until the close is finished explicitly.
                         return GDK_EVENT_STOP;
                     }>),
                     nullptr);
    // Emitted with the page when a tab's menu opens and with null once it has closed.
    g_signal_connect(view_client_, "setup-menu",
                     G_CALLBACK(Helpers::guarded<[](AdwTabView*, AdwTabPage* page, gpointer self) {
                         static_cast<Workbench*>(self)->setup_tab_menu(page);
                     }>),
                     this);

    // Connected ahead of the default handler, so that returning true keeps GTK from destroying the
    // window.
    signal_close_request().connect([this] { return handle_close_request(); }, false);
    property_maximized().signal_changed().connect([this] { on_window_state_changed(); });
    property_fullscreened().signal_changed().connect([this] { on_window_state_changed(); });
}

Workbench::~Workbench() {
    // The timer's callback holds a bare `this` and could otherwise fire after the window is gone.
    version_check_timer_.disconnect();
    // While the tab view outlives this object its signals must not reach it.
    if (view_client_) {
        g_signal_handlers_disconnect_by_data(view_client_, this);
        // Without this the view would, on its own end, write null into a member that no longer
        // exists.
        g_object_remove_weak_pointer(G_OBJECT(view_client_), reinterpret_cast<gpointer*>(&view_client_));
    }
}

// Has to come before initialize(), which reads the window state, colours and title bar style from
// it. Without settings the window opens at its minimum size and stores nothing.
void Workbench::set_general_setting(std::shared_ptr<Verdane::Contracts::Setting::GeneralSetting> general) {
    general_ = std::move(general);
}

// Both run in finish_close(), connections first, once the layouts are saved or the user has chosen
// to quit anyway. Either may be empty.
void Workbench::set_close_handlers(std::function<void()> close_connections, std::function<void()> save_snippets) {
    close_connections_ = std::move(close_connections);
    save_snippets_ = std::move(save_snippets);
}

void Workbench::initialize() {
    if (general_) {
        const int state = general_->get_window_state();
        // Fullscreen wins if both bits are set: a state of 10 opens fullscreen. The stored size is
        // applied only when neither is.
        if (state & state_fullscreen) {
            fullscreen();
        } else if (state & state_maximized) {
            maximize();
        } else {
            // Each side is raised on its own: a stored 800 by 700 opens as 960 by 700.
            set_default_size(std::max(general_->get_window_width(), minimum_width),
                             std::max(general_->get_window_height(), minimum_height));
        }
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(),
                                           static_cast<AdwColorScheme>(general_->get_color_scheme()));
    } else {
        set_default_size(minimum_width, minimum_height);
    }

    auto css = Gtk::CssProvider::create();
    css->load_from_resource("/app/styles/stylesheet.css");
    // Added for the display, so it styles all of the program's windows on it and not just this
    // one.
    Gtk::StyleContext::add_provider_for_display(get_display(), css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    // The empty string, used when there are no settings, takes the path that removes any custom
    // style.
    update_titlebar_style(general_ ? general_->get_titlebar_background() : std::string());
    head_stack_->set_visible_child("titled");
    start_up();
}

void Workbench::start_up() {
    // The constructor stored a StarterView here, so the static cast is exact.
    auto* starter = static_cast<Starter::StarterView*>(view_starter_);
    advertise_ = Gtk::make_managed<Starter::AdvertiseView>();
    advertise_->set_hexpand(true);
    adw_carousel_append(starter->get_carousel(), GTK_WIDGET(advertise_->gobj()));
    home_ = Starter::HomeView::create();
    home_->set_hexpand(true);
    adw_carousel_append(starter->get_carousel(), GTK_WIDGET(home_->gobj()));
    // Must follow both appends, as it hides the pages the carousel holds at that moment.
    show_later_pages_after_first_frame(starter->get_carousel());
    starter->initialize();
    // Without an application's online feed (a window of its own) nothing is fetched or read.
    if (!application_ || !application_->get_timeline()) {
        home_->initialize(nullptr, false);
        started_up_ = true;
        return;
    }
    const std::string cache = Glib::build_filename(application_->get_profile(), "cache");
    // The feed and the advertising page answer later, when the window may be gone. `alive_` goes
    // with the window, so the weak pointer must be checked before any member is touched.
    std::weak_ptr<int> alive = alive_;
    // Nothing is fetched or read unless the build names the feed (OnlineConfig).
    Business::OnlineFeed::refresh(cache, general_, application_->get_timeline(), [this, alive, cache] {
        if (alive.expired()) return;
        const std::string site = application_->get_online().product_site;
        // The home page is initialized only after this step calls back, so refresh, advertising
        // page and home page run strictly one after another.
        advertise_->initialize(application_->get_timeline().get(), site, cache, [this, alive] {
            if (!alive.expired()) start_up_finished();
        });
    });
}

void Workbench::show_later_pages_after_first_frame(AdwCarousel* carousel) {
    // A carousel measures and lays out every page it holds, in sight or not, before the window
    // shows; only the first is in sight at start. The others wait hidden for the window's first
    // frame: a hidden page still counts as one, so the indicator is the same from the start.
    std::vector<GtkWidget*> later;
    // Starts at 1 to leave the first page visible: of three pages, 1 and 2 are hidden. The
    // callback keeps bare pointers, so these pages have to stay in the carousel until the first
    // frame.
    for (unsigned i = 1; i < adw_carousel_get_n_pages(carousel); ++i) later.push_back(adw_carousel_get_nth_page(carousel, i));
    for (GtkWidget* page : later) gtk_widget_set_visible(page, FALSE);
    Helpers::after_first_frame(GTK_WIDGET(carousel), [later] {
        for (GtkWidget* page : later) gtk_widget_set_visible(page, TRUE);
    });
}

void Workbench::start_up_finished() {
    home_->initialize(application_ ? application_->get_timeline().get() : nullptr,
                      application_ && application_->get_online().feed_enabled());
    started_up_ = true;
    // One check, 10 seconds after start-up is done; returning false ends the timer. The connection
    // is kept so that the destructor can cancel it.
    if (general_ && general_->get_check_updates_on_startup())
        version_check_timer_ = Glib::signal_timeout().connect(
            [this] {
                version_update_check();
                return false;
            },
            10000);
}

// Returns false only for a style that does not parse, and then changes nothing. An empty style or
// "none" in any letter case removes the custom look and counts as success.
bool Workbench::update_titlebar_style(const std::string& style) {
    auto ctx = header_row_->get_style_context();
    if (!style.empty() && Glib::ustring(style).lowercase() != "none") {
        // A half-parsed style would leave part of it on the header: the last good one stays.
        if (Helpers::StyleHelper::declarations_error(style)) return false;
        // The setting holds bare declarations: "color: red" becomes ".app_style { color: red }".
        // Loading replaces what the provider held before.
        titlebar_provider_->load_from_data(".app_style { " + style + " }");
        // Added to the header's own style context, so the rule does not reach its children.
        ctx->add_provider(titlebar_provider_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        header_row_->add_css_class("app_style");
    } else {
        header_row_->remove_css_class("app_style");
        ctx->remove_provider(titlebar_provider_);
    }
    queue_draw();
    return true;
}

// Only asks: if the updater finds something to do, a toast stays for up to 300 seconds, and its
// button triggers the action that leads to version_update().
void Workbench::version_update_check() {
    if (application_) updater_.initialize(application_->get_timeline().get(), application_->get_online());
    else updater_.initialize(nullptr, {});
    // Forced or not, the user decides: nothing is downloaded or run without the click.
    if (updater_.get_update_policy() == Business::VersionUpdater::none) return;
    AdwToast* toast = adw_toast_new(_("New version is available, would you like to update to the latest version?"));
    adw_toast_set_button_label(toast, _("_Update"));
    adw_toast_set_action_name(toast, "workbench.version_update");
    adw_toast_set_timeout(toast, 300);
    adw_toast_overlay_add_toast(view_toast_, toast);
}

void Workbench::version_update() {
    // Checked again because the action can be triggered without the toast, when no update has been
    // found.
    if (updater_.get_update_policy() != Business::VersionUpdater::none) updater_.perform_update_policy();
}

void Workbench::ensure_tab_bar() {
    // Made with the first tab: the start page shows the window's title in its place. Every tab
    // is added by create_workspace(), which makes it before the tab joins the view.
    if (tab_bar_host_->get_first_child()) return;
    AdwTabBar* bar = adw_tab_bar_new();
    adw_tab_bar_set_expand_tabs(bar, FALSE);
    // Keeps the bar in view with a single tab, when it would otherwise hide itself.
    adw_tab_bar_set_autohide(bar, FALSE);
    gtk_widget_set_hexpand(GTK_WIDGET(bar), TRUE);
    adw_tab_bar_set_view(bar, view_client_);
    tab_bar_host_->append(*Glib::wrap(GTK_WIDGET(bar)));
    Helpers::follow_tab_close_buttons(view_client_, GTK_WIDGET(bar));
}

// Builds a tab in a fixed order: the bar exists before the page joins the view, the workspace
// learns its page before the page is selected, and extensions are told last, when the workspace is
// fully in place. The tab's widget tree owns the managed workspace; `workspaces_` and the returned
// pointer only borrow it.
IWorkspace* Workbench::create_workspace() {
    ensure_tab_bar();
    head_stack_->set_visible_child("tabbar");
    view_stack_->set_visible_child("work");

    auto* workspace = Gtk::make_managed<Workspace>(application_);
    // Takes the workspace off the list when it closes, so that the list does not keep a pointer to
    // a destroyed widget.
    workspace->signal_closed().connect([this](IWorkspace* ws) {
        workspaces_.erase(std::remove(workspaces_.begin(), workspaces_.end(), ws), workspaces_.end());
    });
    // Listed before the append, which emits signals at once: get_workspace() answers null while
    // the list is empty.
    workspaces_.push_back(workspace);

    AdwTabPage* page = adw_tab_view_append(view_client_, GTK_WIDGET(workspace->gobj()));
    GIcon* icon = g_themed_icon_new("tavrin");
    adw_tab_page_set_icon(page, icon);
    // The page holds its own reference to the icon, so the one from its creation is released.
    g_object_unref(icon);
    adw_tab_page_set_title(page, _("Untitled"));
    workspace->set_tab_view(view_client_, page);
    // A new page is selected explicitly, since appending beside existing tabs does not bring it to
    // the front.
    adw_tab_view_set_selected_page(view_client_, page);

    if (application_ && application_->get_extensions())
        application_->get_extensions()->get_ext_iface()->signal_hook_workspace().emit(workspace);
    return workspace;
}

void Workbench::on_page_attached() {
    if (adw_tab_view_get_n_pages(view_client_) > 0) {
        ensure_tab_bar();
        view_stack_->set_visible_child("work");
        head_stack_->set_visible_child("tabbar");
    }
}

void Workbench::on_page_detached() {
    // Only the last tab's departure brings back the start page and the plain title.
    if (adw_tab_view_get_n_pages(view_client_) == 0) {
        view_stack_->set_visible_child("starter");
        head_stack_->set_visible_child("titled");
    }
}

void Workbench::setup_tab_menu(AdwTabPage* page) {
    // Null when the menu closes, which sends later keyboard actions to the selected tab again.
    menu_page_ = page;
    if (!page) {
        tab_menu_state_ = TabMenuState{};
    } else {
        const int pos = adw_tab_view_get_page_position(view_client_, page);
        const int n = adw_tab_view_get_n_pages(view_client_);
        const bool pinned = adw_tab_page_get_pinned(page);
        AdwTabPage* prev = pos > 0 ? adw_tab_view_get_nth_page(view_client_, pos - 1) : nullptr;
        // Pinned tabs stand ahead of the others, so a pinned neighbour on the left means there is
        // nothing closable on that side. With one pinned tab followed by A and B, the menu on A
        // offers closing to the right but not to the left, and on B the reverse.
        const bool before = pos > 0 && !pinned && !adw_tab_page_get_pinned(prev);
        const bool after = pos < n - 1;
        // The values are positional and must keep the order of the fields. A single tab has
        // nothing before or after it, so "close others" and "close all" are both disabled and
        // "close active" remains.
        tab_menu_state_ = TabMenuState{!pinned, pinned, !pinned, before, after, before || after, before || after};
    }
    apply_tab_menu_state();
}

// The group may arrive after a state was computed, so the stored state is applied to it straight
// away.
void Workbench::set_workbench_actions(const Glib::RefPtr<Gio::SimpleActionGroup>& group) {
    workbench_actions_ = group;
    apply_tab_menu_state();
}

void Workbench::apply_tab_menu_state() {
    if (!workbench_actions_) return;
    const std::pair<const char*, bool> states[] = {
        {"tab_pin", tab_menu_state_.pin},
        {"tab_unpin", tab_menu_state_.unpin},
        {"tab_close_active", tab_menu_state_.close_active},
        {"tab_close_left", tab_menu_state_.close_left},
        {"tab_close_right", tab_menu_state_.close_right},
        {"tab_close_others", tab_menu_state_.close_others},
        {"tab_close_all", tab_menu_state_.close_all},
    };
    for (const auto& [name, enabled] : states) {
        auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(workbench_actions_->lookup_action(name));
        // A name the group lacks, or an action of another kind, is skipped.
        if (action) action->set_enabled(enabled);
    }
}

// The tab the menu was opened on; from the keyboard (no menu open), the tab in front.
AdwTabPage* Workbench::tab_menu_target() const {
    return menu_page_ ? menu_page_ : adw_tab_view_get_selected_page(view_client_);
}

void Workbench::action_tab_pin() {
    if (AdwTabPage* page = tab_menu_target()) adw_tab_view_set_page_pinned(view_client_, page, TRUE);
}

void Workbench::action_tab_unpin() {
    if (AdwTabPage* page = tab_menu_target()) adw_tab_view_set_page_pinned(view_client_, page, FALSE);
}

// Like the other close actions this only requests the close: the tab view emits "close-page" and
// the workspace decides how it ends.
void Workbench::action_tab_close_active() {
    if (AdwTabPage* page = tab_menu_target()) adw_tab_view_close_page(view_client_, page);
}

void Workbench::action_tab_close_others() {
    if (AdwTabPage* page = tab_menu_target()) adw_tab_view_close_other_pages(view_client_, page);
}

void Workbench::action_tab_close_left() {
    if (AdwTabPage* page = tab_menu_target()) adw_tab_view_close_pages_before(view_client_, page);
}

void Workbench::action_tab_close_right() {
    if (AdwTabPage* page = tab_menu_target()) adw_tab_view_close_pages_after(view_client_, page);
}

void Workbench::action_tab_close_all() {
    AdwTabPage* page = tab_menu_target();
    if (!page) return;
    // The page is the fixed point for "before" and "after", so it closes last; the reference keeps
    // it valid while closing its neighbours runs other code.
    g_object_ref(page);
    adw_tab_view_close_pages_before(view_client_, page);
    adw_tab_view_close_pages_after(view_client_, page);
    adw_tab_view_close_page(view_client_, page);
    g_object_unref(page);
}

void Workbench::on_window_state_changed() {
    if (!general_) return;
    // Reset first, so that a window back at its ordinary size stores 0. Fullscreen is asked before
    // maximized, the same precedence as in initialize().
    general_->set_window_state(0);
    if (is_fullscreen()) general_->set_window_state(state_fullscreen);
    else if (is_maximized()) general_->set_window_state(state_maximized);
}

std::vector<IWorkspace*> Workbench::get_workspaces() const { return workspaces_; }

Gtk::Widget* Workbench::get_tabs() const { return Glib::wrap(GTK_WIDGET(view_client_)); }

bool Workbench::get_is_work_view() const { return view_stack_->get_visible_child_name() == "work"; }

IWorkspace* Workbench::get_workspace() const {
    // finish_close() empties the list before the window is destroyed, so during the teardown this
    // answers null without asking the tab view.
    if (workspaces_.empty()) return nullptr;
    AdwTabPage* page = adw_tab_view_get_selected_page(view_client_);
    return workspace_of(page);
}

// Always returns true, which holds the window open; it goes only through finish_close().
// `closing_` makes a second request, also one made while the question in saves_done() is open, do
// nothing.
bool Workbench::handle_close_request() {
    if (closing_) return true; // already waiting for the layout saves
    closing_ = true;
    // Each bound workspace saves its layout; the window goes only when every save is done, so
    // nothing is lost to a shut-down that outran a save.
    failed_save_.clear();
    for (auto* ws : workspaces_) {
        // A workspace without a work view has no layout to save and is not counted.
        if (!ws->get_is_work_view()) continue;
        // Counted before the save starts, and each callback counts down whether its save worked or
        // threw. With two saves under way the first callback leaves 1 and the second reaches 0.
        ++pending_saves_;
        ws->save_layout([this, ws](const Verdane::AsyncResultPtr& result) {
            try {
                ws->save_layout_finish(result);
            } catch (const std::exception& e) {
                // Keeps the first error only; that is the one shown to the user.
                if (failed_save_.empty()) failed_save_ = e.what();
            }
            if (--pending_saves_ == 0) saves_done();
        });
    }
    // With no save to wait for, closing goes on at once, as no callback will come to do it.
    if (pending_saves_ == 0) saves_done();
    return true;
}

void Workbench::saves_done() {
    if (failed_save_.empty()) {
        finish_close();
        return;
    }
    // The old backups and layout are intact: quitting now keeps those, not the text of this session.
    std::weak_ptr<int> alive = alive_;
    Dialogs::MessageBox::ask_proceed(this, Tools::format_text(_("Failed to keep the unsaved text: %s"), failed_save_),
                                     _("Cancel"), _("Quit without the backup"),
                                     [this, alive](const Verdane::AsyncResultPtr& answer) {
                                         // The window may have gone while the question was open.
                                         if (alive.expired()) return;
                                         // Answer 1 quits without the backup; any other answer
                                         // keeps the window and clears `closing_`, so that a later
                                         // close request saves again.
                                         if (Dialogs::MessageBox::ask_proceed_finish(answer) == 1) {
                                             finish_close();
                                             return;
                                         }
                                         closing_ = false;
                                     });
}

void Workbench::finish_close() {
    if (close_connections_) close_connections_();
    if (save_snippets_) save_snippets_();
    // The size is read while the window still exists, before the idle callback destroys it.
    store_geometry();
    // Destroying from the main loop: the close request that started this may still be on the stack.
    Glib::signal_idle().connect_once([this] {
        // The tab view detaches its pages while it is torn down; nothing of ours may react.
        g_signal_handlers_disconnect_by_data(view_client_, this);
        // Emptied before destroy(), so that code running during the teardown finds no workspace or
        // menu page to follow.
        workspaces_.clear();
        menu_page_ = nullptr;
        destroy();
    });
}

void Workbench::store_geometry() {
    if (!general_) return;
    const auto alloc = get_allocation();
    general_->set_window_left(std::max(0, alloc.get_x()));
    general_->set_window_top(std::max(0, alloc.get_y()));
    // The default size follows the user's resizing and is what the next start restores; the
    // allocation would add the client-side decorations' margins on every run.
    int width = 0, height = 0;
    get_default_size(width, height);
    // Clamped to the same minimum as on restore, so a smaller size is never written.
    general_->set_window_width(std::max(width, minimum_width));
    general_->set_window_height(std::max(height, minimum_height));
}

} // namespace Tavrin
