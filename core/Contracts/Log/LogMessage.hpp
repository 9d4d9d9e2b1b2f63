#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace Tavrin::Verdane::Contracts::Log {

// One argument of a printf-style log call. The conversion printed is chosen from the argument's own
// type, so a format that does not match its arguments (or outside text with '%' in it) can never
// read memory it was not given.
class LogArg {
public:
    using Value = std::variant<long long, unsigned long long, double, std::string_view, const void*>;

    template <class T>
        requires(std::is_integral_v<T> && std::is_signed_v<T>)
    LogArg(T v) : value_(static_cast<long long>(v)) {}
    template <class T>
        requires(std::is_integral_v<T> && std::is_unsigned_v<T>)
    LogArg(T v) : value_(static_cast<unsigned long long>(v)) {}
    template <class T>
        requires std::is_enum_v<T>
    LogArg(T v) : LogArg(static_cast<std::underlying_type_t<T>>(v)) {}
    template <class T>
        requires std::is_floating_point_v<T>
    LogArg(T v) : value_(static_cast<double>(v)) {}
    LogArg(const char* s) : value_(std::string_view(s ? s : "(null)")) {}
    LogArg(char* s) : LogArg(static_cast<const char*>(s)) {}
    LogArg(const std::string& s) : value_(std::string_view(s)) {}
    LogArg(std::string_view s) : value_(s) {}
    // Glib::ustring and the like, without including them here.
    template <class T>
        requires requires(const T& t) { { t.raw() } -> std::convertible_to<const std::string&>; }
    LogArg(const T& s) : value_(std::string_view(s.raw())) {}
    template <class T>
        requires(!std::is_same_v<std::remove_cv_t<T>, char>)
    LogArg(T* p) : value_(static_cast<const void*>(p)) {}
    LogArg(std::nullptr_t) : value_(static_cast<const void*>(nullptr)) {}

    const Value& value() const noexcept { return value_; }

private:
    Value value_;
};

// The message of one record: a printf-style format with its arguments, expanded on demand (a record
// that every handler drops is never expanded) and at most once. A message without arguments is
// taken verbatim: its text is never read as a format, so it may hold any outside text.
//
// It refers to the caller's format and arguments and lives only for the call that logs it.
class LogMessage {
public:
    LogMessage(std::string_view text) : format_(text) {}
    LogMessage(const char* text) : format_(text ? text : "") {}
    LogMessage(const std::string& text) : format_(text) {}
    LogMessage(std::string_view format, std::span<const LogArg> args) : format_(format), args_(args) {}

    LogMessage(const LogMessage&) = delete;
    LogMessage& operator=(const LogMessage&) = delete;

    std::string_view format() const noexcept { return format_; }
    std::span<const LogArg> args() const noexcept { return args_; }

    // The message text: the format with its conversions replaced by the arguments.
    const std::string& text() const;

private:
    std::string_view format_;
    std::span<const LogArg> args_;
    mutable std::optional<std::string> text_;
};

// printf-style expansion of `format` with `args`, chosen by each argument's type. "%%" is a percent
// sign; a conversion without an argument left, or one that cannot be parsed, stands unchanged;
// extra arguments are ignored.
std::string expand_format(std::string_view format, std::span<const LogArg> args);

} // namespace Tavrin::Verdane::Contracts::Log
