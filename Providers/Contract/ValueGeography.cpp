#include "Providers/Contract/ValueGeography.hpp"

#include <charconv>
#include <utility>

namespace Tavrin::Providers::Contract {

namespace {

bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '.'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// At `i`: an optional sign and a run of digits and points; returns the end, or npos.
std::size_t number_end(std::string_view s, std::size_t i) {
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t start = i;
    while (i < s.size() && is_number_char(s[i])) ++i;
    return i == start ? std::string_view::npos : i;
}

// The number at the start of `s` with "." as decimal point, read as far as it fits ("1.2.3" is 1.2).
double read_number(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    (void)end;
    if (ec != std::errc{}) return 0;
    return negative ? -v : v;
}

// The first "<number>,<blanks><number>" of the text.
std::pair<std::string_view, std::string_view> first_pair(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::size_t left_end = number_end(s, i);
        if (left_end == std::string_view::npos || left_end >= s.size() || s[left_end] != ',') continue;
        std::size_t j = left_end + 1;
        while (j < s.size() && is_space(s[j])) ++j;
        std::size_t right_end = number_end(s, j);
        if (right_end == std::string_view::npos) continue;
        return {s.substr(i, left_end - i), s.substr(j, right_end - j)};
    }
    return {};
}

} // namespace

double ValueGeography::latitude() const { return read_number(first_pair(get_itsvalue()).first); }

double ValueGeography::longitude() const { return read_number(first_pair(get_itsvalue()).second); }

} // namespace Tavrin::Providers::Contract
