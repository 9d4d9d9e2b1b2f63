/*
 * Stores, finds and empties the cached texts under one lock; lookup hands out a copy, so a later
 * append or clear cannot change what a caller already holds.
 */
#include "core/Supports/Database/DataCache.hpp"

namespace Tavrin::Verdane::Supports::Database {

void DataCache::append(const std::string& key, const std::string& value) {
    std::lock_guard guard(lock_);
    map_.insert_or_assign(key, value);
}

std::optional<std::string> DataCache::lookup(const std::string& key) const {
    std::lock_guard guard(lock_);
    auto it = map_.find(key);
    if (it == map_.end()) return std::nullopt;
    return it->second;
}

void DataCache::clear() {
    std::lock_guard guard(lock_);
    map_.clear();
}

} // namespace Tavrin::Verdane::Supports::Database
