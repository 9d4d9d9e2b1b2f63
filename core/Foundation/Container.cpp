/*
 * Resolves services by type and keeps what it builds, so a key is normally built once and then
 * shared. do_resolve() picks the source and build() runs the builder, which may call back into the
 * container on the same thread; the recursive lock allows that.
 */
#include "core/Foundation/Container.hpp"

#include <glib.h>

#include <cxxabi.h>

#include <cstdlib>
#include <string>

namespace Tavrin::Verdane::Foundation {

namespace {

std::string type_name(std::type_index key) {
    int status = 0;
    char* readable = abi::__cxa_demangle(key.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : key.name();
    // The demangler allocates with malloc, so its buffer is released with free, after the name has
    // been copied.
    std::free(readable);
    return name;
}

} // namespace

bool Container::do_has(std::type_index key) const {
    std::lock_guard guard(lock_);
    return instances_.contains(key) || factories_.contains(key) || types_.contains(key);
}

void Container::do_register_instance(std::type_index key, Instance instance) {
    g_return_if_fail(instance != nullptr);
    std::lock_guard guard(lock_);
    instances_[key] = std::move(instance);
}

void Container::do_register_type(std::type_index key, Builder builder) {
    g_return_if_fail(builder != nullptr);
    std::lock_guard guard(lock_);
    types_[key] = std::move(builder);
}

void Container::do_register_factory(std::type_index key, Builder factory) {
    g_return_if_fail(factory != nullptr);
    std::lock_guard guard(lock_);
    factories_[key] = std::move(factory);
}

Container::Instance Container::do_resolve(std::type_index key, const Builder& self) {
    std::lock_guard guard(lock_);
    // An existing instance wins over a factory, a factory over a registered type, and the caller's
    // own builder comes last. A builder registered after the instance exists therefore has no
    // effect on later resolves.
    if (auto it = instances_.find(key); it != instances_.end()) return it->second;
    if (auto it = factories_.find(key); it != factories_.end()) return build(key, it->second);
    if (auto it = types_.find(key); it != types_.end()) return build(key, it->second);
    if (self) return build(key, self);
    return nullptr; // an interface nobody registered
}

Container::Instance Container::build(std::type_index key, const Builder& builder) {
    // Other threads wait at the lock, so a key found here means recursion: if A needs B and B
    // needs A, the inner request for A gets null.
    if (building_.contains(key)) {
        g_critical("Container: the services needed by %s depend on it: not built", type_name(key).c_str());
        return nullptr;
    }
    building_.insert(key);
    // The builder may register or resolve (and so rehash the maps): call a copy.
    const Builder call = builder;
    Instance made;
    try {
        made = call(*this);
    } catch (...) {
        // Without this, a later resolve would be taken for a cycle instead of trying again.
        building_.erase(key);
        throw;
    }
    building_.erase(key);
    // A null result is stored too, so the builder is not called again for that key.
    instances_[key] = made;
    return made;
}

} // namespace Tavrin::Verdane::Foundation
