/*
 * Escapes text for HTML and for Markdown table cells in one pass over the bytes. Both forms share
 * one copying loop and differ only in the lambda that picks a replacement for a byte. The append
 * functions add to the caller's string, and the returning ones run them on an empty string.
 */
#include "core/Helpers/MarkupText.hpp"

namespace Tavrin::Verdane::Helpers::Markup {

namespace {

// Copies `text`, putting what `replace(text, i, length)` gives in place of the `length` bytes at i
// (an empty view keeps the byte); runs that need nothing are copied whole.
template <class Replace>
void append_replaced(std::string& out, std::string_view text, Replace replace) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Set back to 1 for each byte, so a lambda touches it only when its match covers more.
        std::size_t length = 1;
        const std::string_view replacement = replace(text, i, length);
        if (replacement.empty()) continue;
        out.append(text.substr(run, i - run));
        out.append(replacement);
        // With "a", CR, LF, "b" the match at i = 1 has length 2: i moves to 2 and run to 3, so the
        // LF gives no second "<br>".
        i += length - 1;
        run = i + 1;
    }
    out.append(text.substr(run));
}

} // namespace

void append_html(std::string& out, std::string_view text) {
    append_replaced(out, text, [](std::string_view t, std::size_t i, std::size_t&) -> std::string_view {
        switch (t[i]) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\'': return "&#39;";
        default: return {};
        }
    });
}

std::string html(std::string_view text) {
    std::string out;
    append_html(out, text);
    return out;
}

void append_markdown(std::string& out, std::string_view text) {
    append_replaced(out, text, [](std::string_view t, std::size_t i, std::size_t& length) -> std::string_view {
        switch (t[i]) {
        case '\\': return "\\\\";
        case '|': return "\\|";
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '\n': return "<br>";
        case '\r':
            if (i + 1 < t.size() && t[i + 1] == '\n') length = 2;
            return "<br>";
        default: return {};
        }
    });
}

std::string markdown(std::string_view text) {
    std::string out;
    append_markdown(out, text);
    return out;
}

} // namespace Tavrin::Verdane::Helpers::Markup
