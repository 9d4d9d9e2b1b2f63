#pragma once

#include <string>
#include <string_view>

namespace Tavrin::Verdane::Contracts::Database {

// A connection's SQL formatter: lays SQL text out again for the editor. It changes white space
// and the letter case of keywords only; literals, quoted names and comments stay byte for byte,
// so the formatted text means what the original meant.
class IFormattable {
public:
    virtual ~IFormattable() = default;

    // Stores a named option, replacing an earlier value of that name.
    virtual void option(std::string_view name, std::string_view value) = 0;
    // Clauses on lines of their own, sub-queries indented.
    virtual std::string beautify(std::string_view statements) = 0;
    // Everything on as few lines as the comments allow.
    virtual std::string minify(std::string_view statements) = 0;
};

} // namespace Tavrin::Verdane::Contracts::Database
