#pragma once

// The one place where SQL text is made from names and values. Every generated statement quotes
// identifiers with quote_identifier/quote_name and values with the literal functions below, so
// no name or value can change what a statement does.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Tavrin::Verdane::Helpers::Sql {

// How the server reads a backslash inside a string literal. With sql_mode NO_BACKSLASH_ESCAPES a
// backslash is an ordinary character and only the quote needs doubling. `either` writes literals
// that read the same under both, for scripts restored by sessions whose mode is not known: quotes
// doubled, and a text holding a backslash or a control character as _utf8mb4 X'…'.
enum class Escapes { backslash, no_backslash, either };

inline constexpr std::string_view null_literal = "NULL";

// How literals read under an sql_mode list ("STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES").
Escapes escapes_of_mode(std::string_view sql_mode);

// `name` with every inner backtick doubled.
std::string quote_identifier(std::string_view name);

// `db`.`name`; just `name` when db is empty.
std::string quote_name(std::string_view db, std::string_view name);

// The body of a string literal, byte for byte what mysql_real_escape_string writes for a
// connection in utf8mb4, latin1 or binary: NUL, LF, CR, backslash, both quotes and Ctrl-Z get a
// backslash (\0 \n \r \\ \' \" \Z); under no_backslash (and either, whose other texts only
// quote_string writes) only "'" is doubled.
std::string escape_string(std::string_view text, Escapes escapes = Escapes::backslash);

// 'text', escaped as escape_string does.
std::string quote_string(std::string_view text, Escapes escapes = Escapes::backslash);

// X'0A1B…' from the bytes (X'' for none); independent of the connection's character set.
std::string quote_binary(std::span<const std::uint8_t> bytes);
std::string quote_binary(std::string_view bytes);

// The same literals written at the end of `out`, for writers of many values (a dump's rows).
void append_quoted_string(std::string& out, std::string_view text, Escapes escapes = Escapes::backslash);
void append_quoted_binary(std::string& out, std::string_view bytes);

// An account name split at its last "@" (user names may hold "@", host names never do).
struct AccountName {
    std::string user;
    std::string host;
    bool has_host = false;
};
AccountName split_account(std::string_view account);

// `user`@`host`, or `user` when the name has no "@".
std::string quote_account(std::string_view account);

// A grantee of a role: `user`@`host`, or `role` for a role (no "@", or an empty host, as the
// server keeps roles).
std::string quote_grantee(std::string_view account);

// A privilege level: "*.*", `db`.* or `db`.`table`, each name quoted ("*" stays bare). This text
// is also the level's key in an account's privilege map, so a name holding "." stays whole.
std::string privilege_level(std::string_view database, std::string_view table);
struct PrivilegeLevel {
    std::string database; // "*" for every database
    std::string table;    // "*" for every table
};
// The two parts of a level written as above (or unquoted, "shop.*"); false for anything else.
bool split_privilege_level(std::string_view level, PrivilegeLevel& out);

// A database level names a pattern, where "_" and "%" match any character: a database name
// written so that it matches itself only (backslash before "_", "%" and "\").
std::string database_pattern(std::string_view name);
// The name a pattern stands for, when it matches one name only; false for a real pattern.
bool database_of_pattern(std::string_view pattern, std::string& name);

} // namespace Tavrin::Verdane::Helpers::Sql
