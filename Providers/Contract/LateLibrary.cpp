#include "Providers/Contract/LateLibrary.hpp"

#include "Providers/Contract/Error.hpp"

#include <dlfcn.h>

namespace Tavrin {

void* LateLibrary::symbol(const char* name) {
    std::call_once(opened_, [this] {
        // Local: the library's names serve only the calls made through this object.
        handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* reason = dlerror();
            error_ = reason ? reason : soname_;
        }
    });
    if (!handle_) throw Error(ErrorDomain::general, 0, "Cannot load " + std::string(soname_) + ": " + error_);
    void* address = dlsym(handle_, name);
    if (!address) throw Error(ErrorDomain::general, 0, "No " + std::string(name) + " in " + soname_);
    return address;
}

} // namespace Tavrin
