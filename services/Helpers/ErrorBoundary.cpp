/*
 * Turns an escaped exception into a log line and, when a presenter is set, a message on the main
 * loop. install() routes glibmm's handlers and `Async` completions into report(), which uses
 * describe() for the text.
 */
#include "services/Helpers/ErrorBoundary.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"

#include <glib/gi18n-lib.h>
#include <glibmm/error.h>
#include <glibmm/exceptionhandler.h>

#include <atomic>

namespace Tavrin::Helpers {

namespace {
// Atomic because report() may run on another thread than set_presenter(). Null means that errors
// are only logged.
std::atomic<ErrorBoundary::Presenter> presenter{nullptr};
} // namespace

std::string ErrorBoundary::describe(std::exception_ptr error) {
    try {
        // Needs a non-null pointer; report() checks that before it calls describe().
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

void ErrorBoundary::set_presenter(Presenter shown) { presenter.store(shown); }

void ErrorBoundary::report(std::exception_ptr error) noexcept {
    if (!error) return;
    try {
        const std::string text = describe(error);
        Verdane::Foundation::LoggingService::error("", "Unhandled error: %s", text);
        // Shown from the main loop: the handler that threw may be inside a layout or a draw, where
        // a new window must not be made.
        if (Presenter shown = presenter.load()) Verdane::Async::post_to_main([shown, text] { shown(text); });
    } catch (...) {
        // report() is noexcept, so an exception leaving it would end the program.
        g_critical("an error could not be reported");
    }
}

void ErrorBoundary::install() {
    // The initialiser of a local static runs once, which keeps the handlers from being added
    // twice.
    static bool installed = [] {
        Glib::add_exception_handler([] { report(std::current_exception()); });
        Verdane::Async::set_completion_error_handler([](std::exception_ptr e) { report(std::move(e)); });
        return true;
    }();
    (void)installed;
}

} // namespace Tavrin::Helpers
