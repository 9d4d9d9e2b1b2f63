/*
 * Builds the container in a function-local static, so concurrent first calls create one.
 */
#include "core/Foundation/Services.hpp"

namespace Tavrin::Verdane::Foundation {

Services& Services::get_singleton() {
    static Services* services = new Services;
    return *services;
}

} // namespace Tavrin::Verdane::Foundation
