#pragma once

#include "core/Foundation/Container.hpp"

namespace Tavrin::Verdane::Foundation {

// The process-wide container. Created on first use and never destroyed, so services outlive every
// static object that might still log at exit.
class Services : public Container {
public:
    static Services& get_singleton();

private:
    Services() = default;
};

} // namespace Tavrin::Verdane::Foundation
