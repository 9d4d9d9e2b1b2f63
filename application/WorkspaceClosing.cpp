/*
 * Saves a workspace's dirty worksheets and carries a tab's close request through to its answer. A
 * save run works through a snapshot of the worksheet list, each completion starting the next save,
 * and reports the first failure at the end. A close request goes from the question to the optional
 * saves, then the layout, and ends in either refuse or finish, which give the tab view its answer.
 * Because these steps are asynchronous, their state travels in shared objects held by the
 * callbacks, and a weak pointer to alive_ is checked before members are used again.
 */
#include "application/WorkspaceClosing.hpp"

#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Objects/Worksheet.hpp"
#include "application/Tools/ToolWindow.hpp"
#include "application/Workspace.hpp"
#include "application/WorkspaceSheets.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "services/IntelliSense/DataHostManager.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Setting/GeneralSetting.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Foundation/AsyncComplete.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ServerSetting.hpp"

#include <adwaita.h>
#include <gio/gio.h>
#include <glib/gi18n-lib.h>
#include <libpanel.h>

#include <vector>

namespace Tavrin {

using Objects::Worksheet;

// State of one save run, kept alive by the completion of the save in progress. `next` is the index
// of the first worksheet not yet looked at.
struct WorkspaceClosing::SaveRun {
    std::vector<Worksheet*> sheets;
    size_t next = 0;
    std::exception_ptr first_error;
    Verdane::AsyncCallback callback;
};

// Holds references to the page and its view, so both are still valid when the answer comes after a
// dialog or a save. The last callback to let go of the request drops them. Copying is disabled
// because a copy would release the same references twice.
struct WorkspaceClosing::Request {
    AdwTabPage* page = nullptr;
    AdwTabView* view = nullptr;
    Request(AdwTabView* v, AdwTabPage* p) : page(p), view(v) {
        g_object_ref(page);
        g_object_ref(view);
    }
    ~Request() {
        g_object_unref(page);
        g_object_unref(view);
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
};

void WorkspaceClosing::attach_save_delegate(Worksheet* sheet, const std::string& icon) {
    PanelWidget* panel = sheet->get_panel();
    PanelSaveDelegate* delegate = panel_save_delegate_new();
    panel_save_delegate_set_title(delegate, sheet->get_title().c_str());
    panel_save_delegate_set_icon_name(delegate, icon.c_str());
    // The panel is passed as plain data without a reference: it owns the delegate, and a reference
    // back would keep both alive forever.
    g_signal_connect(delegate, "save", G_CALLBACK(Helpers::guarded<([](PanelSaveDelegate*, GTask* task, gpointer data) -> gboolean {
                         auto* panel = PANEL_WIDGET(data);
                         Worksheet* sheet = Worksheet::from_panel(panel);
                         // Without a worksheet there is nothing to save, but the task still has to
                         // be answered, so it returns FALSE at once.
                         if (!sheet) {
                             g_task_return_boolean(task, FALSE);
                             return TRUE;
                         }
                         // The save completes after this handler has returned, so task and panel
                         // are referenced here and released at the end of the completion.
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
                             // The message is passed as an argument to "%s", not as the format
                             // itself, so a percent sign in it is kept as text.
                             if (error.empty()) g_task_return_boolean(task, TRUE);
                             else g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", error.c_str());
                             g_object_unref(panel);
                             g_object_unref(task);
                         });
                         return TRUE;
                     })>),
                     panel);
    // Discarding closes by force, since a normal close of a modified page would ask again.
    g_signal_connect(delegate, "discard", G_CALLBACK(Helpers::guarded<([](PanelSaveDelegate*, gpointer data) {
                         panel_widget_force_close(PANEL_WIDGET(data));
                     })>),
                     panel);
    panel_widget_set_save_delegate(panel, delegate);
    g_object_unref(delegate);
}

// The list is copied when the run starts, so worksheets opened during the run are not part of it.
void WorkspaceClosing::save(Verdane::AsyncCallback callback) {
    auto run = std::make_shared<SaveRun>();
    run->sheets = sheets_.all();
    run->callback = std::move(callback);
    save_next(run);
}

// Starts at most one save and returns; its completion calls this method again. With A clean and B
// and C dirty, the first call skips A, moves `next` to 2 and saves B; the completion then goes on
// with C.
void WorkspaceClosing::save_next(const std::shared_ptr<SaveRun>& run) {
    while (run->next < run->sheets.size()) {
        // `next` advances before the save starts, so a worksheet that fails is not tried again.
        // holds() must come first in the test below, because the pointer may refer to a worksheet
        // that no longer exists.
        Worksheet* sheet = run->sheets[run->next++];
        // A worksheet closed meanwhile is no longer in the list.
        if (!sheets_.holds(sheet) || !sheet->is_placed() || !sheet->get_dirty()) continue;
        std::weak_ptr<int> alive = alive_;
        sheet->save([this, alive, run, panel = sheet->get_panel()](const Verdane::AsyncResultPtr& result) {
            try {
                Worksheet* s = Worksheet::from_panel(panel);
                if (!s) throw Tavrin::Error("UI", -1, _("The worksheet was closed while it was being saved"));
                s->save_finish(result);
            } catch (...) {
                // Only the first failure is kept, and the run goes on with the remaining
                // worksheets.
                if (!run->first_error) run->first_error = std::current_exception();
            }
            // With the workspace gone, the list can't be read any more: the run ends here and
            // still calls its callback, without saving the rest.
            if (alive.expired()) {
                Verdane::Async::complete(std::move(run->callback), {}, run->first_error);
                return;
            }
            save_next(run);
        });
        return;
    }
    // Also reached when nothing was dirty; the callback then completes without an error.
    Verdane::Async::complete(std::move(run->callback), {}, run->first_error);
}

void WorkspaceClosing::try_close(AdwTabView* view, AdwTabPage* page) {
    if (!page) {
        g_critical("try_close: page != NULL");
        return;
    }
    auto request = std::make_shared<Request>(view, page);
    // The start page has no worksheets or layout to save, so the tab closes at once.
    if (!workspace_.get_is_work_view()) {
        workspace_.signal_closed().emit(&workspace_);
        adw_tab_view_close_page_finish(request->view, page, TRUE);
        return;
    }
    // A second request while one is asking or saving waits for the first.
    if (closing_) {
        adw_tab_view_close_page_finish(request->view, page, FALSE);
        return;
    }
    // Set before the first asynchronous step; refuse clears it again, while finish leaves it set.
    closing_ = true;
    if (!sheets_.any_dirty()) {
        close_after_saves(request, false);
        return;
    }
    std::weak_ptr<int> alive = alive_;
    Dialogs::MessageBox::ask_confirm(
        &workspace_, _("Do you want to save changes?"), _("Warning: app will cache SQL only, not others."),
        {_("Cancel"), _("Don't save"), _("Save")}, [this, alive, request](const Verdane::AsyncResultPtr& result) {
            // The answer is the button's index: 0 is Cancel, 1 Don't save, 2 Save. Any value but 1
            // or 2 keeps the tab open.
            const int answer = Dialogs::MessageBox::ask_confirm_finish(result);
            if (alive.expired()) return;
            if (answer == 1 || answer == 2) close_after_saves(request, answer == 2);
            else refuse(request, {});
        });
}

void WorkspaceClosing::close_after_saves(const std::shared_ptr<Request>& request, bool save_worksheets) {
    std::weak_ptr<int> alive = alive_;
    // Shared by both paths: run directly when no worksheet is to be saved, otherwise only after
    // all saves succeeded.
    auto layout = [this, alive, request] {
        if (alive.expired()) return;
        workspace_.save_layout([this, alive, request](const Verdane::AsyncResultPtr& result) {
            if (alive.expired()) return;
            try {
                workspace_.save_layout_finish(result);
            } catch (const Tavrin::Error& e) {
                // The old backup and layout are intact: the user chooses between them and closing.
                Dialogs::MessageBox::ask_proceed(
                    &workspace_, Tools::format_text(_("Failed to keep the unsaved text: %s"), e.message()), _("Cancel"),
                    _("Close without the backup"), [this, alive, request](const Verdane::AsyncResultPtr& answer) {
                        if (alive.expired()) return;
                        if (Dialogs::MessageBox::ask_proceed_finish(answer) == 1) finish(request);
                        else refuse(request, {});
                    });
                return;
            }
            finish(request);
        });
    };
    if (!save_worksheets) {
        layout();
        return;
    }
    save([this, alive, request, layout](const Verdane::AsyncResultPtr& result) {
        if (alive.expired()) return;
        try {
            // Reading the value rethrows the run's first failure, which stops the close before the
            // layout is written.
            if (result) result->value<void>();
        } catch (const Tavrin::Error& e) {
            // What could not be saved stays open: the tab keeps it.
            refuse(request, e.message());
            return;
        } catch (const std::exception& e) {
            refuse(request, e.what());
            return;
        }
        layout();
    });
}

// An empty `error` means the user cancelled, so no message is shown. Clearing closing_ lets a
// later request start afresh.
void WorkspaceClosing::refuse(const std::shared_ptr<Request>& request, const std::string& error) {
    closing_ = false;
    adw_tab_view_close_page_finish(request->view, request->page, FALSE);
    if (!error.empty())
        Dialogs::MessageBox::error(&workspace_, Tools::format_text(_("The tab stays open: saving failed: %s"), error));
}

void WorkspaceClosing::finish(const std::shared_ptr<Request>& request) {
    // Taken only now, because a refused close must leave the workspace its connection.
    auto connection = workspace_.take_connection();
    // A store of this connection's own is saved and let go; shared ones stay for other tabs.
    auto* application = workspace_.get_application();
    auto setting = application ? application->get_setting() : nullptr;
    const auto& general = setting ? setting->get_general() : nullptr;
    auto server = connection ? connection->get_server() : nullptr;
    if (general && general->get_snippet_mode() == 2 && server)
        application->get_datahosts().shutdown_snippets(server->get_uuid());
    // The connection closes on a worker: the driver may still be busy with a statement of this tab.
    if (connection) Verdane::Async::run<void>(connection, [connection] { connection->close(); }, nullptr);
    workspace_.signal_closed().emit(&workspace_);
    // Comes last: the view may now drop the page and its content, so no member is used afterwards.
    adw_tab_view_close_page_finish(request->view, request->page, TRUE);
}

} // namespace Tavrin
