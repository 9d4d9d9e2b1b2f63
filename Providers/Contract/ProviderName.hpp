#pragma once

#include <string_view>

namespace Tavrin::Providers::Contract::Provider {

// The provider names a connection record holds ("provider"), and the one way code asks which
// provider a connection has: is(provider, mariadb). Names compare without regard to ASCII case.
inline constexpr std::string_view mariadb = "MariaDB";
inline constexpr std::string_view mysql = "MySQL";
inline constexpr std::string_view postgresql = "PostgreSQL";
inline constexpr std::string_view sqlite = "SQLite";
inline constexpr std::string_view odbc = "ODBC";
inline constexpr std::string_view access = "Access";
inline constexpr std::string_view excel = "Excel";
// The start page's first entry, which stands for a connection still to be made.
inline constexpr std::string_view unknown = "UNKNOWN";

constexpr bool is(std::string_view provider, std::string_view name) {
    if (provider.size() != name.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < provider.size(); ++i)
        if (lower(provider[i]) != lower(name[i])) return false;
    return true;
}

// MariaDB and MySQL, whose databases are their schemas.
constexpr bool is_mysql_kind(std::string_view provider) { return is(provider, mariadb) || is(provider, mysql); }

// The three client-server providers.
constexpr bool is_server_kind(std::string_view provider) { return is_mysql_kind(provider) || is(provider, postgresql); }

} // namespace Tavrin::Providers::Contract::Provider
