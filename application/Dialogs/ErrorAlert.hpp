#pragma once

#include "services/Helpers/ErrorBoundary.hpp"

namespace Gtk { class Application; }

namespace Tavrin::Dialogs {

// What escapes a handler is shown in an alert over `application`'s active window; without an
// application (a test) or an active window, over any visible window; only logged when there is
// none. Installs the error boundary too. The application outlives the handlers (borrowed).
struct ErrorAlert {
    static void install(Gtk::Application* application);
};

} // namespace Tavrin::Dialogs
