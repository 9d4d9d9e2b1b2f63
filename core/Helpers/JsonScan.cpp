#include "core/Helpers/JsonScan.hpp"

#include <charconv>

namespace Tavrin::Verdane::Helpers::json_scan {

namespace {

// Bytes a string copies as they are: printable ASCII other than the quote and the backslash.
struct PlainBytes {
    bool plain[256];
    constexpr PlainBytes() : plain() {
        for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    }
};
constexpr PlainBytes plain_bytes;

// The length of the well-formed UTF-8 sequence at `p` (RFC 3629: no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0.
std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end) {
    const auto in = [](unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; };
    const std::size_t left = static_cast<std::size_t>(end - p);
    const unsigned char c = p[0];
    if (in(c, 0xC2, 0xDF)) return left >= 2 && in(p[1], 0x80, 0xBF) ? 2 : 0;
    if (in(c, 0xE0, 0xEF)) {
        if (left < 3) return 0;
        const unsigned char low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        return in(p[1], low, high) && in(p[2], 0x80, 0xBF) ? 3 : 0;
    }
    if (in(c, 0xF0, 0xF4)) {
        if (left < 4) return 0;
        const unsigned char low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        return in(p[1], low, high) && in(p[2], 0x80, 0xBF) && in(p[3], 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// Four hexadecimal digits at `p`, or -1.
int hex4(const char* p, const char* end) {
    if (end - p < 4) return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return -1;
        value = value * 16 + digit;
    }
    return value;
}

void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* skip_digits(const char* p, const char* end) {
    while (p < end && is_digit(*p)) ++p;
    return p;
}

} // namespace

bool read_string(const char*& p, const char* end, std::string& out) {
    out.clear();
    const char* s = p;
    for (;;) {
        const char* run = s;
        while (s < end && plain_bytes.plain[static_cast<unsigned char>(*s)]) ++s;
        out.append(run, s);
        if (s == end) return false;
        const unsigned char c = static_cast<unsigned char>(*s);
        if (c == '"') {
            p = s + 1;
            return true;
        }
        if (c >= 0x80) {
            const std::size_t size =
                utf8_sequence(reinterpret_cast<const unsigned char*>(s), reinterpret_cast<const unsigned char*>(end));
            if (size == 0) return false;
            out.append(s, size);
            s += size;
            continue;
        }
        if (c != '\\' || end - s < 2) return false; // a control character, or a text cut after '\'
        const char escaped = s[1];
        s += 2;
        switch (escaped) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            int code = hex4(s, end);
            if (code < 0) return false;
            s += 4;
            if (code >= 0xDC00 && code <= 0xDFFF) return false; // a low surrogate alone
            if (code >= 0xD800 && code <= 0xDBFF) {
                // A high surrogate needs the low one right after it.
                if (end - s < 2 || s[0] != '\\' || s[1] != 'u') return false;
                const int low = hex4(s + 2, end);
                if (low < 0xDC00 || low > 0xDFFF) return false;
                s += 6;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            append_utf8(out, static_cast<unsigned>(code));
            break;
        }
        default:
            return false;
        }
    }
}

bool read_number(const char*& p, const char* end, Number& out) {
    const char* s = p;
    const bool negative = s < end && *s == '-';
    if (negative) ++s;
    if (s == end || !is_digit(*s)) return false;
    // No leading zeros: a 0 ends the integer part, and what follows it must be no digit (the
    // caller refuses a digit after the number).
    s = *s == '0' ? s + 1 : skip_digits(s, end);
    bool integer = true;
    if (s < end && *s == '.') {
        integer = false;
        const char* digits = ++s;
        s = skip_digits(s, end);
        if (s == digits) return false;
    }
    if (s < end && (*s == 'e' || *s == 'E')) {
        integer = false;
        ++s;
        if (s < end && (*s == '+' || *s == '-')) ++s;
        const char* digits = s;
        s = skip_digits(s, end);
        if (s == digits) return false;
    }
    if (integer) {
        // An integer beyond 64 bits is a double for the library, as below.
        if (negative) {
            const auto [at, error] = std::from_chars(p, s, out.integer_value);
            if (error == std::errc() && at == s) {
                out.type = Number::integer;
                p = s;
                return true;
            }
        } else {
            const auto [at, error] = std::from_chars(p, s, out.unsigned_value);
            if (error == std::errc() && at == s) {
                out.type = Number::unsigned_integer;
                p = s;
                return true;
            }
        }
    }
    // Correctly rounded, as the C library's strtod that the library calls. A value out of range
    // (the library reports an overflow and keeps an underflow's zero) is left to the library.
    const auto [at, error] = std::from_chars(p, s, out.float_value);
    if (error != std::errc() || at != s) return false;
    out.type = Number::floating;
    p = s;
    return true;
}

} // namespace Tavrin::Verdane::Helpers::json_scan
