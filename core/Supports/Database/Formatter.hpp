#pragma once

// The SQL formatter every connection hands out. It works on the tokens of the one SQL lexer:
// beautify starts clauses on new lines, breaks SELECT lists after their commas and indents
// sub-queries; minify puts the text on one line. Only the white space between tokens and the
// letter case of the keywords it lays out change: string literals, quoted names and comments stay
// byte for byte, a line comment keeps its line end, and DELIMITER lines stay lines of their own.

#include "core/Contracts/Database/IFormattable.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Verdane::Supports::Database {

class Formatter : public Contracts::Database::IFormattable {
public:
    Formatter();
    static std::shared_ptr<Formatter> create() { return std::make_shared<Formatter>(); }

    void option(std::string_view name, std::string_view value) override;
    std::string beautify(std::string_view statements) override;
    std::string minify(std::string_view statements) override;

    // The stored options (the connection's keyword lists); the layout rules do not read them.
    const std::map<std::string, std::string, std::less<>>& options() const { return option_map_; }

private:
    std::string beautify_statement(std::string_view body) const;

    std::string indent_unit_;
    // Entry k: a line break followed by k indent units (k = 0 … 100).
    std::vector<std::string> shift_table_;
    std::map<std::string, std::string, std::less<>> option_map_;
};

} // namespace Tavrin::Verdane::Supports::Database
