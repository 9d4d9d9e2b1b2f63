#include "core/Helpers/SqlQuote.hpp"

#include "core/Foundation/Sql/Lexer.hpp"

namespace Tavrin::Verdane::Helpers::Sql {

std::string quote_identifier(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out.push_back('`');
    for (char c : name) {
        if (c == '`') out.push_back('`');
        out.push_back(c);
    }
    out.push_back('`');
    return out;
}

std::string quote_name(std::string_view db, std::string_view name) {
    if (db.empty()) return quote_identifier(name);
    return quote_identifier(db) + "." + quote_identifier(name);
}

Escapes escapes_of_mode(std::string_view sql_mode) {
    return Foundation::Sql::mode_has_no_backslash_escapes(sql_mode) ? Escapes::no_backslash : Escapes::backslash;
}

std::string escape_string(std::string_view text, Escapes escapes) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    if (escapes == Escapes::no_backslash) {
        for (char c : text) {
            if (c == '\'') out.push_back('\'');
            out.push_back(c);
        }
        return out;
    }
    for (char c : text) {
        switch (c) {
        case '\0': out += "\\0"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '"': out += "\\\""; break;
        case '\032': out += "\\Z"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string quote_string(std::string_view text, Escapes escapes) {
    return "'" + escape_string(text, escapes) + "'";
}

std::string quote_binary(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2 + 3);
    out += "X'";
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    out.push_back('\'');
    return out;
}

std::string quote_binary(std::string_view bytes) {
    return quote_binary(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                      bytes.size()));
}

AccountName split_account(std::string_view account) {
    AccountName name;
    auto at = account.rfind('@');
    if (at == std::string_view::npos) {
        name.user = std::string(account);
        return name;
    }
    name.user = std::string(account.substr(0, at));
    name.host = std::string(account.substr(at + 1));
    name.has_host = true;
    return name;
}

std::string quote_account(std::string_view account) {
    AccountName name = split_account(account);
    if (!name.has_host) return quote_identifier(name.user);
    return quote_identifier(name.user) + "@" + quote_identifier(name.host);
}

} // namespace Tavrin::Verdane::Helpers::Sql
