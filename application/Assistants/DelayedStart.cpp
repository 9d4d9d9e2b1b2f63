/*
 * Holds back a piece of work behind a timeout; started_ keeps it from running twice.
 */
#include "application/Assistants/DelayedStart.hpp"

#include <glibmm/main.h>

namespace Tavrin::Assistants {

void DelayedStart::arm() {
    delay_.disconnect();
    delay_ = Glib::signal_timeout().connect(
        [this] {
            // Let go first, so that now() does not disconnect the slot still running.
            delay_ = sigc::connection();
            now();
            return false;
        },
        delay_ms);
}

void DelayedStart::now() {
    delay_.disconnect();
    if (started_) return;
    started_ = true;
    work_();
}

} // namespace Tavrin::Assistants
