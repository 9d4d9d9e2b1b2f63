/*
 * Expands printf-style log messages without handing the caller's format to the C library. The
 * expander copies plain text, parses each conversion, and renders it with a fresh format built to
 * suit the argument's real type. A shared argument index moves forward only when a conversion
 * succeeds, so a rejected one stays in the text and uses up nothing. The message object runs this
 * on first demand and caches the result.
 */
#include "core/Contracts/Log/LogMessage.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace Tavrin::Verdane::Contracts::Log {

namespace {

// One parsed conversion: "%[flags][width][.precision][length]conv".
struct Conversion {
    std::string flags;
    int width = -1;     // -1: none
    int precision = -1; // -1: none
    char conv = 0;
    std::size_t end = 0; // index just past the conversion in the format
};

constexpr std::string_view kConversions = "diouxXcsfFeEgGaAp";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits or a '*' (taken from the next argument). Returns false on a value that
// does not fit.
bool read_number(std::string_view f, std::size_t& i, int& out, std::span<const LogArg> args, std::size_t& next) {
    if (i < f.size() && f[i] == '*') {
        ++i;
        // With no argument left this stays 0 and the index does not move; the expander then finds
        // no value to print either and keeps the conversion as text.
        out = 0;
        if (next < args.size()) {
            const auto& v = args[next++].value();
            long long n = 0;
            if (auto p = std::get_if<long long>(&v)) n = *p;
            else if (auto q = std::get_if<unsigned long long>(&v)) n = static_cast<long long>(std::min(*q, 4097ULL));
            if (n > 4096 || n < -4096) return false; // no sane log line pads further
            out = static_cast<int>(n);
        }
        return true;
    }
    // Without digits the caller's preset stands: -1 for a width, 0 for a precision after a bare
    // dot.
    if (i >= f.size() || !is_digit(f[i])) return true;
    long n = 0;
    while (i < f.size() && is_digit(f[i])) {
        n = n * 10 + (f[i] - '0');
        // Checking inside the loop also stops a long run of digits from overflowing.
        if (n > 4096) return false; // no sane log line pads further
        ++i;
    }
    out = static_cast<int>(n);
    return true;
}

// Parses the conversion starting at f[start] == '%'. Width or precision given by '*' consume
// arguments as printf does.
std::optional<Conversion> parse(std::string_view f, std::size_t start, std::span<const LogArg> args, std::size_t& next) {
    Conversion s;
    std::size_t i = start + 1;
    while (i < f.size() && std::string_view("-+ #0").find(f[i]) != std::string_view::npos) s.flags += f[i++];
    if (!read_number(f, i, s.width, args, next)) return std::nullopt;
    // A width of -1 can mean "none" or a '*' argument of -1; the character just read tells them
    // apart. An argument of -8 becomes the '-' flag with width 8.
    if (s.width < -1 || (s.width == -1 && f[i - 1] == '*')) { // a negative '*' width left-justifies
        s.flags += '-';
        s.width = -s.width;
    }
    if (i < f.size() && f[i] == '.') {
        ++i;
        s.precision = 0;
        if (!read_number(f, i, s.precision, args, next)) return std::nullopt;
        // A negative '*' precision counts as no precision, as in printf.
        if (s.precision < 0) s.precision = -1;
    }
    while (i < f.size() && std::string_view("hlLqjzt").find(f[i]) != std::string_view::npos) ++i;
    // Length modifiers were skipped above without being stored, since the argument's own type
    // decides the length used for printing.
    if (i >= f.size() || kConversions.find(f[i]) == std::string_view::npos) return std::nullopt;
    s.conv = f[i];
    s.end = i + 1;
    return s;
}

// Rebuilds a format from the parsed parts: flags "-", width 8, precision 2 and conversion 'f' give
// "%-8.2f". Width and precision are already plain numbers here, so no '*' is left to ask for
// another argument.
std::string printf_format(const Conversion& s, std::string_view length, char conv) {
    std::string out = "%" + s.flags;
    if (s.width >= 0) out += std::to_string(s.width);
    if (s.precision >= 0) out += "." + std::to_string(s.precision);
    out += length;
    out += conv;
    return out;
}

template <class T>
std::string sprint(const std::string& fmt, T v) {
    char buf[256];
    // snprintf returns the full length even when it cuts the output, so a longer result is printed
    // again into a string of exactly that size, plus one byte for the terminating zero that is
    // dropped afterwards.
    int n = std::snprintf(buf, sizeof buf, fmt.c_str(), v);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), fmt.c_str(), v);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Pads with spaces only and never shortens; the '0' flag has no effect here.
std::string pad(std::string text, const Conversion& s) {
    if (s.width > 0 && text.size() < static_cast<std::size_t>(s.width)) {
        const std::string fill(static_cast<std::size_t>(s.width) - text.size(), ' ');
        text = s.flags.find('-') != std::string::npos ? text + fill : fill + text;
    }
    return text;
}

bool is_int_conv(char c) { return std::string_view("diouxXc").find(c) != std::string_view::npos; }
bool is_float_conv(char c) { return std::string_view("fFeEgGaA").find(c) != std::string_view::npos; }

std::string render(const Conversion& s, const LogArg& arg) {
    return std::visit(
        [&](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string_view>) {
                std::string_view text = v;
                // Precision shortens text only under 's': "%-6.3s" with "abcdef" gives "abc" and
                // three spaces. Under any other conversion the whole text is printed.
                if (s.conv == 's' && s.precision >= 0 && text.size() > static_cast<std::size_t>(s.precision))
                    text = text.substr(0, static_cast<std::size_t>(s.precision));
                return pad(std::string(text), s);
            } else if constexpr (std::is_same_v<T, long long> || std::is_same_v<T, unsigned long long>) {
                if (s.conv == 'c') return pad(std::string(1, static_cast<char>(v)), s);
                if (is_float_conv(s.conv)) return sprint(printf_format(s, "", s.conv), static_cast<double>(v));
                char conv = s.conv;
                // An integer under 's' or 'p' prints as a decimal of its own signedness, so "%5s"
                // with 42 becomes "%5lld".
                if (conv == 's' || conv == 'p') conv = std::is_same_v<T, long long> ? 'd' : 'u';
                if (conv == 'd' || conv == 'i') return sprint(printf_format(s, "ll", conv), static_cast<long long>(v));
                return sprint(printf_format(s, "ll", conv), static_cast<unsigned long long>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                if (is_float_conv(s.conv)) return sprint(printf_format(s, "", s.conv), v);
                // A double under a non-float conversion falls back to 'g', so "%5d" with 2.5
                // prints "  2.5". Dropping '#' keeps 'g' from adding trailing zeros.
                Conversion g = s;
                g.flags.erase(std::remove(g.flags.begin(), g.flags.end(), '#'), g.flags.end());
                return sprint(printf_format(g, "", 'g'), v);
            } else {
                // What remains is a pointer: 'p' and 's' print it as an address, integer
                // conversions print its numeric value, and the rest, 'c' included, use
                // hexadecimal.
                if (s.conv == 'p' || s.conv == 's') return pad(sprint("%p", v), s);
                return sprint(printf_format(s, "ll", is_int_conv(s.conv) && s.conv != 'c' ? s.conv : 'x'),
                              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(v)));
            }
        },
        arg.value());
}

} // namespace

std::string expand_format(std::string_view f, std::span<const LogArg> args) {
    std::string out;
    out.reserve(f.size() + 32 * args.size());
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < f.size()) {
        const auto pct = f.find('%', i);
        if (pct == std::string_view::npos) {
            out.append(f.substr(i));
            break;
        }
        out.append(f.substr(i, pct - i));
        if (pct + 1 < f.size() && f[pct + 1] == '%') {
            out += '%';
            i = pct + 2;
            continue;
        }
        // Parsing works on a copy of the index, so '*' arguments read by a conversion that is then
        // rejected remain available to the next one.
        std::size_t taken = next;
        auto conv = parse(f, pct, args, taken);
        if (!conv || taken >= args.size()) {
            // Nothing to put there: keep the text as it stands.
            out += '%';
            // Only the percent sign is passed over; the rest of the rejected conversion is copied
            // as ordinary text by the next round.
            i = pct + 1;
            continue;
        }
        next = taken;
        // For "%*d" with 5 and 42, parsing takes the 5 as width, and this takes 42 and prints it
        // in five columns.
        out += render(*conv, args[next++]);
        i = conv->end;
    }
    return out;
}

const std::string& LogMessage::text() const {
    // Without arguments even "%%" stays two characters, because the expander is not run.
    if (!text_) text_ = args_.empty() ? std::string(format_) : expand_format(format_, args_);
    return *text_;
}

} // namespace Tavrin::Verdane::Contracts::Log
