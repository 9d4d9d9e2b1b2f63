/*
 * Hands the expanded text of accepted records to a callback. publish and close share one lock,
 * which guards the callback and is held while it runs.
 */
#include "core/Supports/Log/DelegateHandler.hpp"

#include "core/Supports/Log/DefaultFormatter.hpp"
#include "core/Supports/Log/Warning.hpp"

#include <glib.h>

#include <exception>

namespace Tavrin::Verdane::Supports::Log {

DelegateHandler::DelegateHandler(Logging callback) : LogHandlerBase(std::make_shared<DefaultFormatter>()) {
    g_return_if_fail(callback != nullptr);
    callback_ = std::move(callback);
}

void DelegateHandler::publish(LogLevel level, std::string_view, std::string_view, const LogMessage& message) {
    // Tested before the lock and before the text is expanded, so a rejected record costs little.
    if (!accepts(level)) return;
    std::lock_guard guard(lock_);
    // Empty after close or a failed precondition; calling an empty std::function would throw.
    if (!callback_) return;
    // Logging never fails its caller: a throwing callback costs only its own record.
    try {
        callback_(level, message.text());
    } catch (const std::exception& e) {
        TAVRIN_LOG_WARNING("log callback failed: %s", e.what());
    } catch (...) {
        TAVRIN_LOG_WARNING("log callback failed");
    }
}

void DelegateHandler::close() {
    std::lock_guard guard(lock_);
    // Also releases whatever the callback had captured.
    callback_ = nullptr;
}

} // namespace Tavrin::Verdane::Supports::Log
