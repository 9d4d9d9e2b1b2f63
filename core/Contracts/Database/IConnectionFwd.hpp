#pragma once

// For headers that only hold or pass connections: IConnection.hpp is included by the sources
// that call them.

#include <memory>

namespace Tavrin::Verdane::Contracts::Database {

class IConnection;
using IConnectionPtr = std::shared_ptr<IConnection>;

} // namespace Tavrin::Verdane::Contracts::Database
