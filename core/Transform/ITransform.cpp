#include "core/Transform/ITransform.hpp"

#include "core/Helpers/StringHelper.hpp"

#include <cerrno>
#include <cstdlib>

namespace Tavrin::Verdane::Transform {

std::shared_ptr<OptionMap> OptionMap::create(Map initial) {
    auto map = std::make_shared<OptionMap>();
    map->map_ = std::move(initial);
    return map;
}

void OptionMap::set(const std::string& key, const std::string& value) {
    std::lock_guard guard(mutex_);
    map_[key] = value;
}

void OptionMap::erase(const std::string& key) {
    std::lock_guard guard(mutex_);
    map_.erase(key);
}

std::optional<std::string> OptionMap::get(const std::string& key) const {
    std::lock_guard guard(mutex_);
    const auto found = map_.find(key);
    if (found == map_.end()) return std::nullopt;
    return found->second;
}

OptionMap::Map OptionMap::snapshot() const {
    std::lock_guard guard(mutex_);
    return map_;
}

namespace OptionKeys {

std::string make(std::string_view first, std::string_view second, std::string_view third) {
    std::string key;
    key.reserve(first.size() + second.size() + third.size() + 2);
    key.append(first).append(1, '|').append(second).append(1, '|').append(third);
    return key;
}

std::string of_object(Providers::Contract::DBObject kind, std::string_view object, std::string_view word) {
    return make(Providers::Contract::to_string(kind), object, word);
}

std::string selection(Providers::Contract::DBObject kind, std::string_view object) {
    return make(option, Providers::Contract::to_string(kind), object);
}

bool is_true(const OptionMap::Map& map, const std::string& key) {
    const auto found = map.find(key);
    return found != map.end() && found->second == "true";
}

std::string value_or(const OptionMap::Map& map, const std::string& key, std::string fallback) {
    const auto found = map.find(key);
    return found == map.end() ? fallback : found->second;
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
    const std::string copy(text);
    if (copy.empty() || copy.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), &end, 0);
    if (errno != 0 || end == copy.c_str() || *end != '\0') return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::vector<std::pair<std::string, std::string>> parse_fields(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(';', start), text.size());
        const std::string_view piece = text.substr(start, end - start);
        if (const auto eq = piece.find('='); eq != std::string_view::npos) {
            auto left = Helpers::StringHelper::strip(piece.substr(0, eq));
            auto right = Helpers::StringHelper::strip(piece.substr(eq + 1));
            if (!left.empty() && !right.empty()) pairs.emplace_back(std::move(left), std::move(right));
        }
        start = end + 1;
    }
    return pairs;
}

} // namespace OptionKeys

void ITransform::set_server_source(const ConnectionPtr& connection) {
    server_source_ = connection;
    signal_notify_.emit("server-source");
}

void ITransform::set_server_target(const ConnectionPtr& connection) {
    server_target_ = connection;
    signal_notify_.emit("server-target");
}

void ITransform::set_progress(const ProgressPtr& progress) {
    progress_ = progress;
    signal_notify_.emit("progress");
}

} // namespace Tavrin::Verdane::Transform
