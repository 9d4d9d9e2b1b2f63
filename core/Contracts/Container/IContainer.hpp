#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

namespace Tavrin::Verdane::Contracts::Container {

// A registry of services keyed by type. Resolving a key yields one shared object for that key,
// built on the first request and kept for the life of the container.
//
//   container.register_type<ILogManager, LogManager>();
//   auto manager = container.resolve<ILogManager>();   // built now, the same object from now on
//
// A class registered by type is built with its constructor that takes the container, when it has
// one (it resolves the services it needs there), otherwise with its default constructor.
class IContainer {
public:
    virtual ~IContainer() = default;

    // True when `K` has an instance, a factory or a registered type.
    template <class K>
    bool has() const {
        static_assert(std::is_class_v<K>, "keys are class types");
        return do_has(typeid(K));
    }

    // Stores `instance` as the object for `K` (replacing an earlier one). An empty instance is a
    // failed precondition: nothing is stored.
    template <class K, class T>
    void register_instance(std::shared_ptr<T> instance) {
        static_assert(std::is_class_v<K>, "keys are class types");
        static_assert(std::is_base_of_v<K, T>, "the instance must be a K");
        do_register_instance(typeid(K), std::shared_ptr<K>(std::move(instance)));
    }

    // Builds a `C` for `K` on its first resolve (replacing an earlier registration).
    template <class K, class C>
    void register_type() {
        static_assert(std::is_class_v<K>, "keys are class types");
        static_assert(std::is_base_of_v<K, C>, "the class must derive from or implement K");
        static_assert(buildable<C>(), "the class needs a default constructor or one taking the container");
        do_register_type(typeid(K), builder<K, C>());
    }

    // Calls `factory` on the first resolve of `K` only and keeps its result, even an empty one.
    template <class K>
    void register_factory(std::function<std::shared_ptr<K>(IContainer&)> factory) {
        static_assert(std::is_class_v<K>, "keys are class types");
        if (!factory) {
            do_register_factory(typeid(K), nullptr);
            return;
        }
        do_register_factory(typeid(K), [factory = std::move(factory)](IContainer& c) -> Instance {
            return std::shared_ptr<K>(factory(c));
        });
    }

    // The object for `K`: registered instance, factory result or registered type, built once and
    // kept. An unregistered concrete class is built and kept under its own type; an unregistered
    // interface yields none and stores nothing.
    template <class K>
    std::shared_ptr<K> resolve() {
        static_assert(std::is_class_v<K>, "keys are class types");
        Builder self;
        if constexpr (buildable<K>()) self = builder<K, K>();
        return std::static_pointer_cast<K>(do_resolve(typeid(K), self));
    }

protected:
    // An object held for a key: always made from a std::shared_ptr<K> of that key K.
    using Instance = std::shared_ptr<void>;
    using Builder = std::function<Instance(IContainer&)>;

    virtual bool do_has(std::type_index key) const = 0;
    virtual void do_register_instance(std::type_index key, Instance instance) = 0;
    virtual void do_register_type(std::type_index key, Builder builder) = 0;
    virtual void do_register_factory(std::type_index key, Builder factory) = 0;
    // `self` builds the key itself when nothing is registered for it; empty when it cannot be built.
    virtual Instance do_resolve(std::type_index key, const Builder& self) = 0;

private:
    template <class C>
    static constexpr bool buildable() {
        return !std::is_abstract_v<C> &&
               (std::is_constructible_v<C, IContainer&> || std::is_default_constructible_v<C>);
    }

    template <class K, class C>
    static Builder builder() {
        return [](IContainer& c) -> Instance {
            if constexpr (std::is_constructible_v<C, IContainer&>) return std::shared_ptr<K>(std::make_shared<C>(c));
            else return std::shared_ptr<K>(std::make_shared<C>());
        };
    }
};

} // namespace Tavrin::Verdane::Contracts::Container
