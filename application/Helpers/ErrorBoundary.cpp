#include "application/Helpers/ErrorBoundary.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"

#include <glib/gi18n-lib.h>
#include <glibmm/error.h>
#include <glibmm/exceptionhandler.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>

namespace Tavrin::Helpers {

namespace {

// The window an error is shown over: the application's active window, else any visible one.
GtkWindow* window_for_alert() {
    if (auto* app = g_application_get_default(); app && GTK_IS_APPLICATION(app))
        if (GtkWindow* active = gtk_application_get_active_window(GTK_APPLICATION(app))) return active;
    GList* all = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* l = all; l && !found; l = l->next)
        if (gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_WINDOW(l->data);
    g_list_free(all);
    return found;
}

} // namespace

std::string ErrorBoundary::describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const Glib::Error& e) {
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return _("An unknown error occurred.");
    }
}

void ErrorBoundary::report(std::exception_ptr error) noexcept {
    if (!error) return;
    try {
        const std::string text = describe(error);
        Verdane::Foundation::LoggingService::error("", "Unhandled error: %s", text);
        // The alert is shown from the main loop: the handler that threw may be inside a layout or
        // a draw, where a new window must not be made.
        Verdane::Async::post_to_main([text] {
            GtkWindow* parent = window_for_alert();
            if (!parent) return;
            Dialogs::MessageBox::ask_confirm(
                Glib::wrap(GTK_WIDGET(parent)), _("The last action did not finish"),
                text + "\n\n" + _("You can go on working. If this happens again, please report it with this text."),
                {_("_Close")}, nullptr);
        });
    } catch (...) {
        g_critical("an error could not be reported");
    }
}

void ErrorBoundary::install() {
    static bool installed = [] {
        Glib::add_exception_handler([] { report(std::current_exception()); });
        Verdane::Async::set_completion_error_handler([](std::exception_ptr e) { report(std::move(e)); });
        return true;
    }();
    (void)installed;
}

} // namespace Tavrin::Helpers
