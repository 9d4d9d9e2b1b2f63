/*
 * Prints a JSON tree onto the end of a caller's string by recursion. append_json hands the root to
 * append_value, which switches on the value's type, calls itself for members and elements and
 * passes leaves to the string, integer and float writers. The column of the enclosing line travels
 * down as an argument, so no state outlives a call. Output already written is taken back in one
 * case only: a string that fails the UTF-8 check is cut off and printed again by the library.
 */
#include "core/Helpers/JsonText.hpp"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>

namespace Tavrin::Verdane::Helpers {

namespace {

using Json = nlohmann::ordered_json;

// What the library prints for values this writer leaves to it: texts that are no valid UTF-8
// (its replacement rules are subtle) and binary values, which no document of ours holds.
void append_by_library(std::string& out, const Json& value, int indent, unsigned current_indent) {
    nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                              Json::error_handler_t::replace);
    writer.dump(value, indent >= 0, false, indent >= 0 ? static_cast<unsigned>(indent) : 0, current_indent);
}

// A quoted text with the library's escapes: quotation mark, reverse solidus and the control
// characters; everything else, UTF-8 included, as it is.
void append_string(std::string& out, const std::string& text) {
    // Remembered so that the fallback below can drop the opening quote and everything copied after
    // it.
    const std::size_t start = out.size();
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    // First byte not yet copied. Plain bytes are only stepped over and go out in one append when
    // an escape or the end is reached: a"b appends a, then \", then b after the loop.
    const auto* run = p;
    bool checked = false;
    for (; p < end; ++p) {
        const unsigned char c = *p;
        if (c >= 0x80) {
            // One check, made at the first non-ASCII byte, covers the rest of the text; the bytes
            // before it are ASCII and need none. Later high bytes are then skipped without another
            // look.
            if (!checked) {
                // GLib and the library's decoder accept the same UTF-8 (no overlong forms, no
                // surrogates, nothing past U+10FFFF); GLib also refuses a NUL, which the library
                // then prints as it always does.
                if (!g_utf8_validate_len(reinterpret_cast<const char*>(p), static_cast<gsize>(end - p), nullptr)) {
                    // The library writes its own quotes, so the output must be back at its old
                    // length first.
                    out.resize(start);
                    append_by_library(out, Json(text), -1, 0);
                    return;
                }
                checked = true;
            }
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        run = p + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: {
            static constexpr char digits[] = "0123456789abcdef";
            const char escape[] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 0xf]};
            out.append(escape, sizeof escape);
        }
        }
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    out += '"';
}

template <class Number>
void append_integer(std::string& out, Number value) {
    // The longest 64-bit values, -9223372036854775808 and 18446744073709551615, take 20 characters
    // each, so the conversion always fits and its error code needs no test.
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
}

void append_float(std::string& out, double value) {
    // JSON has no notation for NaN or infinity, and the library's conversion below requires a
    // finite value.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The library's own shortest form, so that 260.0 stays "260.0" and 0.1 stays "0.1".
    std::array<char, 64> buffer{};
    // Returns the end of the text and writes no NUL, so the length must come from the pointer.
    const char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

// `current` is the column of the line the value starts on. The caller has already written the
// indentation or key before it, so only inner lines and the closing bracket are indented here.
// With indent 2, an array under a top-level key gets its elements at column 4 and its closing
// bracket at column 2.
void append_value(std::string& out, const Json& value, int indent, unsigned current) {
    switch (value.type()) {
    case Json::value_t::object: {
        const auto& object = value.get_ref<const Json::object_t&>();
        // Tested before the layout is chosen, so an empty object stays {} in indented output as
        // well.
        if (object.empty()) {
            out += "{}";
            return;
        }
        // Only a negative indent is compact; 0 still puts each member on its own line, without
        // leading spaces.
        if (indent < 0) {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : object) {
                if (!first) out += ',';
                first = false;
                append_string(out, key);
                out += ':';
                append_value(out, member, indent, current);
            }
            out += '}';
            return;
        }
        const unsigned inner = current + static_cast<unsigned>(indent);
        out += "{\n";
        bool first = true;
        for (const auto& [key, member] : object) {
            if (!first) out += ",\n";
            first = false;
            out.append(inner, ' ');
            append_string(out, key);
            out += ": ";
            append_value(out, member, indent, inner);
        }
        out += '\n';
        out.append(current, ' ');
        out += '}';
        return;
    }
    case Json::value_t::array: {
        const auto& array = value.get_ref<const Json::array_t&>();
        if (array.empty()) {
            out += "[]";
            return;
        }
        if (indent < 0) {
            out += '[';
            bool first = true;
            for (const auto& element : array) {
                if (!first) out += ',';
                first = false;
                append_value(out, element, indent, current);
            }
            out += ']';
            return;
        }
        const unsigned inner = current + static_cast<unsigned>(indent);
        out += "[\n";
        bool first = true;
        for (const auto& element : array) {
            if (!first) out += ",\n";
            first = false;
            out.append(inner, ' ');
            append_value(out, element, indent, inner);
        }
        out += '\n';
        out.append(current, ' ');
        out += ']';
        return;
    }
    case Json::value_t::string:
        append_string(out, value.get_ref<const std::string&>());
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        append_integer(out, value.get<std::int64_t>());
        return;
    // Kept apart from the signed case, because values above 9223372036854775807 do not fit
    // std::int64_t.
    case Json::value_t::number_unsigned:
        append_integer(out, value.get<std::uint64_t>());
        return;
    case Json::value_t::number_float:
        append_float(out, value.get<double>());
        return;
    case Json::value_t::null:
        out += "null";
        return;
    case Json::value_t::binary:
    case Json::value_t::discarded:
        append_by_library(out, value, indent, current);
        return;
    }
}

} // namespace

void append_json(std::string& out, const Json& value, int indent, unsigned current_indent) {
    append_value(out, value, indent, current_indent);
}

} // namespace Tavrin::Verdane::Helpers
