#pragma once

#include "Providers/Contract/PropertyObject.hpp"

#include <memory>
#include <type_traits>

namespace Tavrin::Verdane::Contracts {

class IClonable {
public:
    virtual ~IClonable() = default;
    // A new object of the same class holding the same writable property values.
    virtual std::shared_ptr<IClonable> clone() const = 0;
};

// The reflective clone: a class derives from Clonable<Itself> and gets a clone() that builds a
// default instance and copies every writable property through the property table.
template <class Derived>
class Clonable : public IClonable {
public:
    std::shared_ptr<IClonable> clone() const override {
        static_assert(std::is_base_of_v<PropertyObject, Derived>, "Clonable needs a property object");
        auto copy = std::make_shared<Derived>();
        copy->copy_properties_from(static_cast<const Derived&>(*this));
        return copy;
    }
};

} // namespace Tavrin::Verdane::Contracts
