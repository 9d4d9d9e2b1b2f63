/*
 * Creates, edits, clones, deletes and opens the connection records shown on the start page. The
 * commands start from the selected record of the current start page; changes go through the shared
 * link list and the connection dialog. Opening is asynchronous: folders are prepared on the side,
 * the connection manager opens the connection, and a later idle turn hands it to a tab. Since the
 * tab or the window can be closed between these steps, each step holds what it needs and an opened
 * connection that finds no tab is closed.
 */
#include "application/Actions/StarterActions.hpp"

#include "application/Actions/ActionManager.hpp"
#include "application/Actions/Targets.hpp"
#include "services/Business/ConnectionManager.hpp"
#include "application/Contracts/Ide/IWorkspace.hpp"
#include "application/Dialogs/ConnectionDialog.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/ConnectionFolder.hpp"
#include "application/Dialogs/ConnectionStore.hpp"
#include "application/Starter/ServerItem.hpp"
#include "application/Starter/StarterView.hpp"
#include "application/Helpers/StyleHelper.hpp"
#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "application/Contracts/Ide/IWorkbench.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ProviderName.hpp"
#include "Providers/Contract/ServerVendors.hpp"
#include "core/Contracts/Setting/ILinkSetting.hpp"
#include "core/Foundation/LoggingService.hpp"

#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <glibmm/ustring.h>

#include <sigc++/adaptors/track_obj.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace Tavrin::Actions {

namespace Provider = Providers::Contract::Provider;
using Providers::Contract::ServerSetting;
using Providers::Contract::ServerSettingPtr;
using Verdane::Contracts::Database::DBStatus;

StarterActions::StarterActions() {
    name_ = "starter";
    title_ = _("Start view");
    description_ = _("Start view actions");
    add_action_entries({
        {"new",
         [this](const Glib::VariantBase& parameter) {
             // A missing or non-string parameter leaves the provider unknown, and new_connection
             // then picks the default one.
             std::string provider(Provider::unknown);
             if (parameter.gobj() && parameter.is_of_type(Glib::VARIANT_TYPE_STRING))
                 provider = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
             new_connection(provider);
         },
         "s"},
        {"open", [this](const Glib::VariantBase&) { open_connection(); }},
        {"edit", [this](const Glib::VariantBase&) { edit_connection(); }},
        {"clone", [this](const Glib::VariantBase&) { clone_connection(); }},
        {"delete", [this](const Glib::VariantBase&) { delete_connection(); }},
    });
}

Starter::StarterView* StarterActions::current_starter() const {
    Contracts::Ide::IWorkbench* window = get_manager() ? get_manager()->get_workbench() : nullptr;
    if (!window) return nullptr;
    Contracts::Ide::IWorkspace* workspace = window->get_workspace();
    // The selected tab's start page is used when there is a tab; the window's own start page
    // serves only when there is none. The cast below gives null for another kind of widget.
    Gtk::Widget* starter = workspace ? workspace->get_starter() : window->get_starter();
    return dynamic_cast<Starter::StarterView*>(starter);
}

// Treats the placeholder entry as no selection, so edit, clone and delete do nothing on it.
// open_connection reads the view directly because there the placeholder starts a new connection.
ServerSettingPtr StarterActions::selected_record() const {
    auto* view = current_starter();
    auto server = view ? view->get_selected() : nullptr;
    if (!server || Starter::ServerItem::is_placeholder(server)) return nullptr;
    return server;
}

std::shared_ptr<Verdane::Contracts::Setting::ILinkSetting> StarterActions::links() const {
    Contracts::Ide::IApplication* app = get_app();
    return app ? app->get_links() : nullptr;
}

void StarterActions::new_connection(const std::string& provider) {
    auto* view = current_starter();
    if (!view) return;
    // An unknown provider falls back to the first entry of the supported list; any other name is
    // taken as given.
    const std::string chosen =
        Provider::is(provider, Provider::unknown) ? std::string(Providers::Contract::ServerVendors::array_support[0]) : provider;
    auto server = ServerSetting::create_with_provider(chosen);
    // The last argument is true here, where the record is not in the list yet, and false for edit
    // and clone, whose records come from it or have just been added.
    if (auto* dialog = Dialogs::ConnectionDialog::create(view, links(), server, true)) dialog->present();
}

void StarterActions::edit_connection() {
    auto* view = current_starter();
    auto server = selected_record();
    if (!server) return;
    if (auto* dialog = Dialogs::ConnectionDialog::create(view, links(), server, false)) dialog->present();
}

void StarterActions::clone_connection() {
    auto* view = current_starter();
    auto server = selected_record();
    if (!server) return;
    // The copy is a record of its own, so retitling it leaves the selected one alone: Sales stays
    // as it is and the copy becomes "Sales clone".
    auto copy = server->clone(true);
    copy->set_title(server->get_title() + " clone");
    auto link = links();
    // The copy joins the list before its dialog opens, so it is edited as an existing record.
    if (link) link->append(copy);
    if (auto* dialog = Dialogs::ConnectionDialog::create(view, link, copy, false)) dialog->present();
}

void StarterActions::delete_connection() {
    Gtk::Window* window = main_window(*this);
    auto server = selected_record();
    auto link = links();
    if (!window || !server || !link) return;
    Dialogs::MessageBox::ask_proceed(window, _("Are you sure to delete this connection?"), _("Cancel"), _("OK"),
                                     [window, server, link](const Verdane::AsyncResultPtr& result) {
                                         // The buttons count from 0: Cancel is 0 and OK is 1, so
                                         // any answer but OK leaves the list unchanged.
                                         if (Dialogs::MessageBox::ask_proceed_finish(result) != 1) return;
                                         link->remove(server);
                                         // Saved after the removal, so that the stored list no
                                         // longer holds the record.
                                         Dialogs::save_connections(link, window);
                                     });
}

void StarterActions::open_connection() {
    auto* view = current_starter();
    Contracts::Ide::IWorkbench* window = get_manager() ? get_manager()->get_workbench() : nullptr;
    auto server = view ? view->get_selected() : nullptr;
    if (!server || !window) return;
    if (Starter::ServerItem::is_placeholder(server)) {
        new_connection(std::string(Provider::unknown));
        return;
    }

    // The connection's folders are made on the side; a failure is shown, the open goes on.
    Contracts::Ide::IApplication* app = get_app();
    if (!app) return;
    const std::string document = app ? app->get_document() : std::string();
    // Without a documents folder no connection folders are made, and the connection is opened all
    // the same.
    if (!document.empty()) {
        const std::string folder = Helpers::connection_folder(document, server->get_provider(), server->get_title());
        // The job holds its own copy of the path and uses no widget. It reports failure as a text,
        // and an empty text means success.
        Verdane::Async::run<std::string>(nullptr, [folder] { return Helpers::make_connection_folders(folder); },
                                         [window = window->get_window()](const Verdane::AsyncResultPtr& result) {
                                             const std::string error = result->value<std::string>();
                                             if (error.empty()) return;
                                             const std::string text =
                                                 Tools::format_text(_("Failed to create folder: %s"), error);
                                             Verdane::Foundation::LoggingService::warning("", "%s", text);
                                             Dialogs::MessageBox::warning(window, text);
                                         });
    }

    // The callback below sets the cursor back to default. It has no early return, so that success
    // and a reported failure both reach the reset.
    Helpers::StyleHelper::update_cursor_with_standard(view, "wait");
    // The start page may go (its tab closed) before the server answers.
    GtkWidget* held = GTK_WIDGET(g_object_ref(view->gobj()));
    // The extra references keep both GTK objects valid until the callback has run; each is
    // released there exactly once.
    GtkWidget* held_window = GTK_WIDGET(g_object_ref(window->get_window()->gobj()));
    auto manager = app->get_connections();
    manager->open_async(server, true, [held, held_window, manager, server](const Verdane::AsyncResultPtr& result) {
        // The window as it is now: gone (no C++ object any more) when it was closed meanwhile.
        auto* window = dynamic_cast<Contracts::Ide::IWorkbench*>(Glib::wrap(GTK_WINDOW(held_window)));
        g_object_unref(held_window);
        Business::ConnectionManager::IConnectionPtr connection;
        try {
            connection = manager->open_finish(result);
            // A null result and a Failed status are turned into the same exception that
            // open_finish may throw, so all three failures end in one message.
            if (!connection || connection->get_status() == DBStatus::Failed)
                throw Tavrin::Error("default", -1, _("Connection failed"));
        } catch (const Tavrin::Error& e) {
            // Clears a connection that came back with status Failed, so that neither block below
            // takes it for an open one.
            connection.reset();
            if (window) Dialogs::MessageBox::error(window->get_window(), _("Could not open the connection"), e.message());
        }
        // The server answered after the window was closed: no tab can take the connection, so it
        // is closed here.
        if (connection && !window) connection->close();
        if (connection && window) {
            // The selected tab, unless it shows a connection already: then a tab of its own.
            Contracts::Ide::IWorkspace* workspace = window->get_workspace();
            // A tab still on its start page is reused; one that already shows a connection keeps
            // it, and a new tab is made.
            if (!workspace || workspace->get_is_work_view()) workspace = window->create_workspace();
            workspace->set_title(server->get_title());
            workspace->set_icon(Starter::StarterView::icon_name_for(server->get_provider()));
            // A new tab is tens of milliseconds of widgets: the connection goes into it in a turn of
            // its own, still before the tab is first drawn. A tab closed meanwhile takes nothing,
            // and the connection is closed.
            struct Handed {
                Business::ConnectionManager::IConnectionPtr connection;
                // Closes the connection only if nobody took it, which is the case when the idle
                // slot is dropped before it ran.
                ~Handed() {
                    if (connection) connection->close();
                }
            };
            // Shared because slots are copied; the destructor runs once, when the last copy of the
            // slot is gone.
            auto handed = std::make_shared<Handed>();
            handed->connection = connection;
            // track_obj ties the slot to the tab's widget, so destroying the widget drops the slot
            // instead of running it with a dangling workspace. The priority matters: high idle is
            // 100 and GTK redraws at 120, and lower numbers run first.
            Glib::signal_idle().connect_once(sigc::track_obj(
                                                 [workspace, handed] {
                                                     // Emptying the holder passes the connection on;
                                                     // otherwise its destructor would close the
                                                     // connection the tab is now using.
                                                     auto taken = std::exchange(handed->connection, nullptr);
                                                     workspace->build_repository(taken);
                                                     workspace->load_layout(nullptr);
                                                 },
                                                 *workspace->get_widget()),
                                             Glib::PRIORITY_HIGH_IDLE);
        }
        Helpers::StyleHelper::update_cursor_with_standard(Glib::wrap(held), "default");
        // Released last, because the cursor reset still needs the widget.
        g_object_unref(held);
    });
}

} // namespace Tavrin::Actions
