#pragma once

// Locale-independent reading and writing of the text forms of cell values. Reading is strict: the
// whole text (less surrounding ASCII blanks) must be a value of the type, else nothing is returned.

#include "Providers/Contract/DataType.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace Tavrin::Providers::Contract::ValueText {

// Throws Tavrin::Error (domain "default", code -1) saying that `text` is no valid value of `type`.
[[noreturn]] void throw_invalid(DataType type, std::string_view text);

std::string_view trim(std::string_view text);

// Base 10 only ("010" is ten); an optional sign; no wrap-around: out of range gives nothing.
template <class T>
std::optional<T> parse_integer(std::string_view text) {
    static_assert(std::is_integral_v<T>);
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    if constexpr (std::is_unsigned_v<T>) {
        if (text.front() == '-') return std::nullopt;
    }
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Decimal or scientific notation, "inf" and "nan"; out of the type's range gives nothing.
std::optional<float> parse_float(std::string_view text);
std::optional<double> parse_double(std::string_view text);

// An exact decimal number ("-12345.6789", ".5", "1e3"): the trimmed text without a leading "+".
std::optional<std::string> parse_decimal(std::string_view text);

template <class T>
std::string format_integer(T value) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    return std::string(buf, end);
}

// Shortest text that reads back to the same number ("1.5", "1e-07", "-0", "inf", "nan").
std::string format_float(float value);
std::string format_double(double value);

// Text form of bytes: the bytes themselves when they are UTF-8 text without zero bytes and do not
// look like the hexadecimal form, else "0x" and two upper-case hexadecimal digits per byte.
std::string bytes_text(std::string_view bytes);
// Two upper-case hexadecimal digits per byte, no separators.
std::string hexadecimal(std::string_view bytes);
// "0x" (or "0X") followed by an even number of hexadecimal digits.
bool is_hex_form(std::string_view text);
// The bytes of a hexadecimal form; call only when is_hex_form(text).
std::string hex_decode(std::string_view text);

} // namespace Tavrin::Providers::Contract::ValueText
