#pragma once

#include "services/Helpers/ErrorBoundary.hpp"

namespace Tavrin::Dialogs {

// What escapes a handler is shown in an alert over the active window (logged only when there is
// none); installs the error boundary too.
struct ErrorAlert {
    static void install();
};

} // namespace Tavrin::Dialogs
