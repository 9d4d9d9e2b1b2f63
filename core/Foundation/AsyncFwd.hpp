#pragma once

// The names an interface with `_async`/`_finish` pairs needs, without the workers of Async.hpp:
// widely included headers take this one, the sources that start or finish work take Async.hpp.

#include <functional>
#include <memory>

namespace Tavrin::Verdane {

class AsyncResult;
using AsyncResultPtr = std::shared_ptr<AsyncResult>;
using AsyncCallback = std::function<void(const AsyncResultPtr&)>;
namespace Async { class SerialQueue; }

} // namespace Tavrin::Verdane
