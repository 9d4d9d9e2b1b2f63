#pragma once

#include <exception>
#include <string>
#include <type_traits>

namespace Tavrin::Helpers {

// What escapes a handler at the boundary with C code is logged and shown to the user, and the
// program goes on: no exception reaches GTK's or GLib's C code or aborts the program.
//
// glibmm signal handlers, idle and timeout slots and `Async` completions reach report() through
// install(). A C callback connected with g_signal_connect goes through `guarded`:
//
//   g_signal_connect(view, "close-page",
//                    G_CALLBACK(Helpers::guarded<[](AdwTabView*, AdwTabPage* page, gpointer) -> gboolean {
//                        ...;                                   // may throw
//                        return GDK_EVENT_STOP;
//                    }>),
//                    nullptr);
//
// A throwing callback returns its type's neutral value (FALSE, nullptr, 0). How a report reaches
// the user is the presenter's part: the application shows it in an alert (`Helpers::ErrorAlert`);
// without one it is only logged.
class ErrorBoundary {
public:
    // Shows the text of a report; called on the main loop.
    using Presenter = void (*)(const std::string& text);

    // Makes report() the handler of glibmm and of `Async` completions. Once per process; later
    // calls do nothing.
    static void install();
    static void set_presenter(Presenter presenter);
    // Logs the exception and hands it to the presenter from the main loop.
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
