#pragma once

#include <exception>
#include <string>
#include <type_traits>

namespace Tavrin::Helpers {

// What escapes a handler at the GTK boundary is logged and shown to the user in a message box, and
// the program goes on: no exception reaches GTK's C code or aborts the program.
//
// gtkmm signal handlers, glibmm idle and timeout slots and `Async` completions reach report()
// through install(). A C callback connected with g_signal_connect goes through `guarded`:
//
//   g_signal_connect(view, "close-page",
//                    G_CALLBACK(Helpers::guarded<[](AdwTabView*, AdwTabPage* page, gpointer) -> gboolean {
//                        ...;                                   // may throw
//                        return GDK_EVENT_STOP;
//                    }>),
//                    nullptr);
//
// A throwing callback returns its type's neutral value (FALSE, nullptr, 0).
class ErrorBoundary {
public:
    // Makes report() the handler of glibmm and of `Async` completions. Once per process; later
    // calls do nothing.
    static void install();
    // Logs the exception and shows it over the active window (logged only when there is none).
    static void report(std::exception_ptr error) noexcept;
    // The text shown for an exception.
    static std::string describe(std::exception_ptr error);
};

namespace detail {
template <class T>
struct SignatureOf {
    using type = decltype(&T::operator());
};
template <class R, class... Args>
struct SignatureOf<R (*)(Args...)> {
    using type = R (*)(Args...);
};

template <class R>
R neutral() {
    if constexpr (!std::is_void_v<R>) return R{};
}

template <auto Callback, class R, class... Args>
struct GuardedCall {
    static R call(Args... args) noexcept {
        try {
            return Callback(args...);
        } catch (...) {
            ErrorBoundary::report(std::current_exception());
            return neutral<R>();
        }
    }
};

template <auto Callback, class Signature>
struct Guarded;
template <auto Callback, class Closure, class R, class... Args>
struct Guarded<Callback, R (Closure::*)(Args...) const> : GuardedCall<Callback, R, Args...> {};
template <auto Callback, class R, class... Args>
struct Guarded<Callback, R (*)(Args...)> : GuardedCall<Callback, R, Args...> {};
} // namespace detail

// The C function for a captureless lambda or a function, with every exception it throws reported.
template <auto Callback>
inline constexpr auto guarded =
    &detail::Guarded<Callback, typename detail::SignatureOf<decltype(Callback)>::type>::call;

} // namespace Tavrin::Helpers
