#pragma once

// A strict JSON reader (RFC 8259) that hands its events to a handler with the JSON library's SAX
// interface, several times faster than the library's own lexer on large documents (a model's
// content.json is half indentation). It reads only what it is sure to read exactly as the library
// does, values and number types alike; on anything else (a syntax error, a number beyond what it
// converts, a byte-order mark) it stops and says so, and the caller reads the text again with the
// library, whose message the user then sees. Events already given for the text before that point
// are the ones the library gives for it too.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Verdane::Helpers {

enum class JsonScan {
    done,    // the text was one JSON value (up to a NUL byte, as for the library), every event given
    stopped, // a handler returned false
    refused, // the text is left to the library from the start (see above)
};

namespace json_scan {

// Reads a string's content from `p` (just after its opening quote) into `out`, leaving `p` just
// after the closing quote; false for what the library would refuse (control characters, bad
// escapes, lone surrogates, invalid UTF-8) or an unterminated string.
bool read_string(const char*& p, const char* end, std::string& out);

struct Number {
    enum { integer, unsigned_integer, floating } type;
    std::int64_t integer_value;
    std::uint64_t unsigned_value;
    double float_value;
};
// Reads a number at `p` with the library's types: an integer that fits 64 bits is signed when
// negative and unsigned otherwise, anything else a double. False for what is no number, or a
// value the library would report as out of range or convert differently.
bool read_number(const char*& p, const char* end, Number& out);

inline void skip_blanks(const char*& p, const char* end) {
    while (p < end) {
        // Indentation comes in long runs of spaces: eight at a time.
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word == 0x2020202020202020ULL) {
                p += 8;
                continue;
            }
        }
        const char c = *p;
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
        ++p;
    }
}

inline bool literal(const char*& p, const char* end, const char* word, std::size_t size) {
    if (static_cast<std::size_t>(end - p) < size || std::memcmp(p, word, size) != 0) return false;
    p += size;
    return true;
}

} // namespace json_scan

// Gives the events of `text` to `sax` in the library's order and with its arguments: null,
// boolean, number_integer, number_unsigned, number_float (with the number's text), string,
// start_object and start_array (with the library's "unknown size"), key, end_object, end_array.
template <class Sax>
JsonScan scan_json(std::string_view text, Sax& sax) {
    using namespace json_scan;
    const char* p = text.data();
    const char* const end = p + text.size();
    constexpr std::size_t unknown_size = static_cast<std::size_t>(-1);
    std::string buffer;       // the text of the last string or key
    std::string number_text;  // the text of the last floating number
    std::vector<bool> in_object; // the open containers, innermost last
    enum { value, first_value, key, first_key, after_value } state = value;
    // Closes the innermost container, whose closing bracket was read.
    const auto close = [&] {
        const bool object = in_object.back();
        in_object.pop_back();
        state = after_value;
        return object ? sax.end_object() : sax.end_array();
    };

    for (;;) {
        skip_blanks(p, end);
        if (p == end) return in_object.empty() && state == after_value ? JsonScan::done : JsonScan::refused;
        switch (state) {
        case first_value:
            if (*p == ']') {
                ++p;
                if (!close()) return JsonScan::stopped;
                continue;
            }
            [[fallthrough]];
        case value: {
            bool ok = true;
            switch (*p) {
            case '{':
                ++p;
                if (!sax.start_object(unknown_size)) return JsonScan::stopped;
                in_object.push_back(true);
                state = first_key;
                continue;
            case '[':
                ++p;
                if (!sax.start_array(unknown_size)) return JsonScan::stopped;
                in_object.push_back(false);
                state = first_value;
                continue;
            case '"':
                ++p;
                if (!read_string(p, end, buffer)) return JsonScan::refused;
                ok = sax.string(buffer);
                break;
            case 't':
                if (!literal(p, end, "true", 4)) return JsonScan::refused;
                ok = sax.boolean(true);
                break;
            case 'f':
                if (!literal(p, end, "false", 5)) return JsonScan::refused;
                ok = sax.boolean(false);
                break;
            case 'n':
                if (!literal(p, end, "null", 4)) return JsonScan::refused;
                ok = sax.null();
                break;
            default: {
                const char* start = p;
                Number number;
                if (!read_number(p, end, number)) return JsonScan::refused;
                if (number.type == Number::integer) ok = sax.number_integer(number.integer_value);
                else if (number.type == Number::unsigned_integer) ok = sax.number_unsigned(number.unsigned_value);
                else {
                    number_text.assign(start, p);
                    ok = sax.number_float(number.float_value, number_text);
                }
            }
            }
            if (!ok) return JsonScan::stopped;
            state = after_value;
            continue;
        }
        case first_key:
            if (*p == '}') {
                ++p;
                if (!close()) return JsonScan::stopped;
                continue;
            }
            [[fallthrough]];
        case key:
            if (*p != '"') return JsonScan::refused;
            ++p;
            if (!read_string(p, end, buffer)) return JsonScan::refused;
            skip_blanks(p, end);
            if (p == end || *p != ':') return JsonScan::refused;
            ++p;
            if (!sax.key(buffer)) return JsonScan::stopped;
            state = value;
            continue;
        case after_value:
            // More after the whole value; the library ends a text at a NUL byte, though.
            if (in_object.empty()) return *p == '\0' ? JsonScan::done : JsonScan::refused;
            if (*p == ',') {
                ++p;
                state = in_object.back() ? key : value;
                continue;
            }
            if (*p == (in_object.back() ? '}' : ']')) {
                ++p;
                if (!close()) return JsonScan::stopped;
                continue;
            }
            return JsonScan::refused;
        }
    }
}

} // namespace Tavrin::Verdane::Helpers
