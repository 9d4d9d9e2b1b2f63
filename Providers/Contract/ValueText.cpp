/*
 * Converts between values and their exchange text: numbers both ways, bytes to and from hex. The
 * number parsers trim blanks, drop one leading plus and must consume all the rest; they return
 * nothing on bad input, leaving the reaction to the caller, for which throw_invalid() builds the
 * error.
 */
#include "Providers/Contract/ValueText.hpp"

#include "Providers/Contract/Error.hpp"

#include <glib.h>


namespace Tavrin::Providers::Contract::ValueText {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

template <class T>
std::optional<T> parse_floating(std::string_view text) {
    text = trim(text);
    // std::from_chars skips neither blanks nor a plus sign, so both go first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Tested before the range error, so "1e999x" is refused as malformed and the code below sees a
    // complete number.
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too small to represent reads as zero, as the server stores it; too large is refused.
        bool tiny;
        // With an exponent, its sign decides: "1e-999" becomes 0, "1e999" is refused.
        auto e = text.find_first_of("eE");
        if (e != std::string_view::npos) {
            tiny = e + 1 < text.size() && text[e + 1] == '-';
        } else {
            // Without one, the whole part decides: only zeros before the point means too small,
            // any other digit too large.
            auto digits = text.substr(text.front() == '-' ? 1 : 0);
            digits = digits.substr(0, digits.find('.'));
            tiny = digits.find_first_not_of('0') == std::string_view::npos;
        }
        if (!tiny) return std::nullopt;
        return text.front() == '-' ? -T(0) : T(0);
    }
    if (ec != std::errc{}) return std::nullopt;
    return value;
}

template <class T>
std::string format_floating(T value) {
    char buf[64];
    // Without a format argument to_chars picks the shortest text that reads back equal, so 0.1f
    // gives "0.1"; a double needs at most 24 characters.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    return std::string(buf, end);
}

} // namespace

void throw_invalid(DataType type, std::string_view text) {
    // Keep the message readable when a whole document was pasted into a cell.
    constexpr std::size_t shown = 64;
    std::string quoted(text.substr(0, shown));
    if (text.size() > shown) quoted += "…";
    std::string message = g_dgettext("tavrin", "Not a valid %s value: \"%s\"");
    std::string nick = to_string(type);
    // Fills the first "%s" left, so the type must go in before the text; going last, a "%s" inside
    // the text stays as it is.
    auto put = [&message](std::string_view what) {
        auto at = message.find("%s");
        if (at != std::string::npos) message.replace(at, 2, what);
    };
    put(nick);
    put(quoted);
    throw Tavrin::Error(ErrorDomain::general, -1, message);
}

// The result points into the caller's characters, which must outlive it.
std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<float> parse_float(std::string_view text) { return parse_floating<float>(text); }
std::optional<double> parse_double(std::string_view text) { return parse_floating<double>(text); }

// Checks the shape only and never converts, so every digit survives: " +1.50 " gives "1.50".
std::optional<std::string> parse_decimal(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < text.size() && is_digit(text[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    return std::string(text);
}

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// The length must be even so that digits pair into bytes; a bare "0x" counts and decodes to no
// bytes.
bool is_hex_form(std::string_view text) {
    if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || text.size() % 2 != 0)
        return false;
    for (std::size_t i = 2; i < text.size(); ++i)
        if (hex_value(text[i]) < 0) return false;
    return true;
}

// Call only with text is_hex_form() accepts: under two characters the size subtraction wraps, and
// digits are not checked here.
std::string hex_decode(std::string_view text) {
    std::string out;
    out.reserve((text.size() - 2) / 2);
    for (std::size_t i = 2; i + 1 < text.size(); i += 2)
        out += static_cast<char>(hex_value(text[i]) * 16 + hex_value(text[i + 1]));
    return out;
}

std::string hexadecimal(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // char may be signed, and a byte such as 0xE9 would then give a negative index.
        auto b = static_cast<unsigned char>(c);
        out += hex_digits[b >> 4];
        out += hex_digits[b & 0xF];
    }
    return out;
}

// Text that itself looks like hex is encoded too, so decoding restores it: "0x41" becomes
// "0x30783431".
std::string bytes_text(std::string_view bytes) {
    bool readable = bytes.find('\0') == std::string_view::npos &&
                    g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr) &&
                    !is_hex_form(bytes);
    if (readable) return std::string(bytes);
    return "0x" + hexadecimal(bytes);
}

std::string format_float(float value) { return format_floating(value); }
std::string format_double(double value) { return format_floating(value); }

} // namespace Tavrin::Providers::Contract::ValueText
