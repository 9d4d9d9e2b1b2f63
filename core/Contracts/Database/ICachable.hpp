#pragma once

#include <memory>
#include <optional>
#include <string>

namespace Tavrin::Verdane::Contracts::Database {

// A connection's text-to-text cache. Safe for use from several threads; keys compare by exact text.
class ICachable {
public:
    virtual ~ICachable() = default;

    // Sets or replaces the value under the key.
    virtual void append(const std::string& key, const std::string& value) = 0;
    // A copy of the stored value; none when the key is absent.
    virtual std::optional<std::string> lookup(const std::string& key) const = 0;
    virtual void clear() = 0;
};

using ICachablePtr = std::shared_ptr<ICachable>;

} // namespace Tavrin::Verdane::Contracts::Database
