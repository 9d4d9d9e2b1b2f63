#pragma once

#include "core/Contracts/Container/IContainer.hpp"

#include <mutex>
#include <set>
#include <unordered_map>

namespace Tavrin::Verdane::Foundation {

// The service registry. Every operation holds one recursive lock, so any thread may register or
// resolve; a service's construction runs under that lock (its constructor may resolve what it
// needs, but must not wait for another thread that resolves).
class Container : public Contracts::Container::IContainer {
public:
    Container() = default;
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

protected:
    bool do_has(std::type_index key) const override;
    void do_register_instance(std::type_index key, Instance instance) override;
    void do_register_type(std::type_index key, Builder builder) override;
    void do_register_factory(std::type_index key, Builder factory) override;
    Instance do_resolve(std::type_index key, const Builder& self) override;

private:
    Instance build(std::type_index key, const Builder& builder);

    std::unordered_map<std::type_index, Builder> types_;
    std::unordered_map<std::type_index, Instance> instances_; // a key may hold an empty object
    std::unordered_map<std::type_index, Builder> factories_;
    std::set<std::type_index> building_; // keys whose construction is under way
    mutable std::recursive_mutex lock_;
};

} // namespace Tavrin::Verdane::Foundation
