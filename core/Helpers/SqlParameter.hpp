#pragma once

// One entry of a routine's parameter list as the routine designer keeps it: the declaration as
// SQL ("INOUT `a b` DECIMAL(10, 2)") and, for a test run, a value after "=>" ("=> -1.5",
// "=> 'a b'"). The builder's caller and the designer's cells read entries with the same parse.

#include <optional>
#include <string>
#include <string_view>

namespace Tavrin::Verdane::Helpers::Sql {

struct RoutineParameter {
    std::string mode;        // "IN", "OUT", "INOUT" in upper case, or ""
    std::string name;        // as written: a bare word or a quoted name
    std::string type;        // as written, up to "=>" ("" for none)
    std::string value;       // as written after "=>"
    bool has_value = false;  // the entry has "=>"
    std::string declaration; // the entry up to "=>" as written, trimmed
};

// Reads an entry on the SQL lexer, so a quote, a blank or "=>" inside a literal or a quoted name
// belongs to it. An optional IN, OUT or INOUT word (reserved: never a bare name), a name token,
// the type up to "=>" and the value after it. Nothing when the entry has no name token.
std::optional<RoutineParameter> parse_parameter(std::string_view entry);

// The entry of the parts: the mode, the name and the type joined by blanks (the empty ones left
// out), then " => value" when there is a value.
std::string compose_parameter(const RoutineParameter& parameter);

// The user variable that carries an OUT or INOUT parameter's value through a call ("@`a b`").
std::string parameter_variable(const RoutineParameter& parameter);

} // namespace Tavrin::Verdane::Helpers::Sql
