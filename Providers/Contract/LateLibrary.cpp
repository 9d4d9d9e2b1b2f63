#include "Providers/Contract/LateLibrary.hpp"

#include "Providers/Contract/Error.hpp"

#include <dlfcn.h>

namespace Tavrin {

namespace {

// The library's references are looked up among its own dependencies first. In the usual order the
// program's hundred-odd libraries come first, and each of the thousands of names the TLS libraries
// under the client library refer to was looked up through all of them: three quarters of a first
// connection's opening. The sanitizers' runtimes refuse a library opened so.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int own_names_first = 0;
#else
constexpr int own_names_first = RTLD_DEEPBIND;
#endif

} // namespace

void* LateLibrary::symbol(const char* name) {
    std::call_once(opened_, [this] {
        // Local: the library's names serve only the calls made through this object.
        handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL | own_names_first);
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
