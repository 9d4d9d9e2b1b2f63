#pragma once
// Completing a call whose work is already done (or needed none).
#include "core/Foundation/AsyncFwd.hpp"

#include <any>
#include <exception>

namespace Tavrin::Verdane::Async {

// Calls `callback` on the main loop with a result holding `value` or `error`, never inside the
// caller: callers see the same order whether the work ran on a thread or not at all.
void complete(AsyncCallback callback, std::any value = {}, std::exception_ptr error = nullptr);

} // namespace Tavrin::Verdane::Async
