#pragma once

#include <string>

namespace Tavrin::Verdane::Contracts::Storage {

// Something that keeps its state at a location. An implementer that does not fill an operation
// answers false.
class IStorable {
public:
    virtual ~IStorable() = default;
    virtual bool load(const std::string& location, std::string& content) {
        (void)location;
        (void)content;
        return false;
    }
    virtual bool save(const std::string& location, const std::string& content) {
        (void)location;
        (void)content;
        return false;
    }
};

} // namespace Tavrin::Verdane::Contracts::Storage
