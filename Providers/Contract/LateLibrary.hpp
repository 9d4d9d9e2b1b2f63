#pragma once

#include <mutex>
#include <string>

namespace Tavrin {

// A shared library that only a later feature uses (HTTP, model archives), opened when that feature
// first needs it instead of with the program: every library linked in is loaded and relocated
// before the first window can show. Its functions are reached through `late_function`.
class LateLibrary {
public:
    // `soname` is the name the library is installed under (with its ABI version).
    explicit LateLibrary(const char* soname) : soname_(soname) {}
    LateLibrary(const LateLibrary&) = delete;
    LateLibrary& operator=(const LateLibrary&) = delete;

    // The address of a function of the library, which is opened on the first call (from any
    // thread). Throws Tavrin::Error when the library or the name cannot be found.
    void* symbol(const char* name);

private:
    const char* soname_;
    std::once_flag opened_;
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace Tavrin

// The function `fn` (declared by the library's own header, so its type is checked) from the
// LateLibrary `library` (an expression naming one that lives for the whole run); looked up once per
// place of use.
#define TAVRIN_LATE_FUNCTION(library, fn)                                                                  \
    ([]() -> decltype(&::fn) {                                                                             \
        static const auto address = reinterpret_cast<decltype(&::fn)>((library).symbol(#fn));             \
        return address;                                                                                    \
    }())
