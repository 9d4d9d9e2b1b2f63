#pragma once

#include "core/Contracts/Database/ICachable.hpp"

#include <mutex>
#include <unordered_map>

namespace Tavrin::Verdane::Supports::Database {

// A connection's text cache: a map from text to text behind one recursive lock, so callers on
// several threads each see an operation whole. The connection empties it whenever it closes.
class DataCache : public Contracts::Database::ICachable {
public:
    static std::shared_ptr<DataCache> create() { return std::make_shared<DataCache>(); }

    void append(const std::string& key, const std::string& value) override;
    std::optional<std::string> lookup(const std::string& key) const override;
    void clear() override;

private:
    mutable std::recursive_mutex lock_;
    std::unordered_map<std::string, std::string> map_;
};

} // namespace Tavrin::Verdane::Supports::Database
