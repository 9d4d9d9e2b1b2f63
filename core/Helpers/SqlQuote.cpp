/*
 * Turns names, strings, bytes and accounts into SQL text, and reads accounts, privilege levels and
 * database patterns back into plain parts. Names are put in backticks. Strings follow an escape
 * mode, because a server may read a backslash as an escape or as an ordinary character; text that
 * must read the same both ways goes out as hexadecimal where needed. The append functions add to
 * the caller's buffer and the returning ones build on them. Input has to be unquoted, since
 * quoting a result again would make its quotes part of the name or text.
 */
#include "core/Helpers/SqlQuote.hpp"

#include "core/Foundation/Sql/Lexer.hpp"

#include <vector>

namespace Tavrin::Verdane::Helpers::Sql {

std::string quote_identifier(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out.push_back('`');
    for (char c : name) {
        // An inner backtick is doubled so that it cannot end the name: "a`b" becomes "`a``b`".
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
    // The result is one of the two definite modes; a caller that wants Escapes::either has to pass
    // it itself.
    return Foundation::Sql::mode_has_no_backslash_escapes(sql_mode) ? Escapes::no_backslash : Escapes::backslash;
}

namespace {

// Appends the escaped body of a literal: runs without a byte to escape are copied whole.
void append_escaped(std::string& out, std::string_view text, Escapes escapes) {
    // Serves no_backslash and either, as a doubled quote reads the same in both modes. For either,
    // append_quoted_string has already sent text with a backslash to the hexadecimal form;
    // escape_string makes no such check.
    if (escapes != Escapes::backslash) {
        for (std::size_t from = 0;;) {
            const std::size_t quote = text.find('\'', from);
            // The slice takes in the quote just found and the next push adds its twin, so "it's"
            // becomes "it''s".
            out.append(text.substr(from, quote == std::string_view::npos ? std::string_view::npos : quote + 1 - from));
            if (quote == std::string_view::npos) return;
            out.push_back('\'');
            from = quote + 1;
        }
    }
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* escape = nullptr;
        switch (text[i]) {
        case '\0': escape = "\\0"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\\': escape = "\\\\"; break;
        case '\'': escape = "\\'"; break;
        case '"': escape = "\\\""; break;
        // Octal 32 is Ctrl-Z (0x1A), which some Windows programs take as the end of a text file.
        case '\032': escape = "\\Z"; break;
        // This continues the for loop, so an ordinary byte only lengthens the current run.
        default: continue;
        }
        out.append(text.substr(run, i - run));
        out.append(escape, 2);
        run = i + 1;
    }
    out.append(text.substr(run));
}


// A byte that one of the two modes reads differently, or that a client reading a script may take
// apart (NUL, line ends).
bool needs_hex(std::string_view text) {
    for (const char c : text) {
        // As a signed char, a UTF-8 byte of 0x80 or above could be negative and pass the "< 0x20"
        // test, which would send accented text to hexadecimal.
        const auto b = static_cast<unsigned char>(c);
        if (b == '\\' || b < 0x20 || b == 0x7F) return true;
    }
    return false;
}

} // namespace

std::string escape_string(std::string_view text, Escapes escapes) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    append_escaped(out, text, escapes);
    return out;
}

void append_quoted_string(std::string& out, std::string_view text, Escapes escapes) {
    if (escapes == Escapes::either && needs_hex(text)) {
        // A bare X'...' literal is a binary string; the introducer makes it utf8mb4 text, so the
        // bytes have to be UTF-8. The three characters a, backslash, b give _utf8mb4 X'615C62'.
        out += "_utf8mb4 ";
        append_quoted_binary(out, text);
        return;
    }
    out.push_back('\'');
    append_escaped(out, text, escapes);
    out.push_back('\'');
}

std::string quote_string(std::string_view text, Escapes escapes) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    append_quoted_string(out, text, escapes);
    return out;
}

void append_quoted_binary(std::string& out, std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const std::size_t at = out.size();
    // Two digits for each byte, plus the X and two quotes: 2 bytes take 7 characters, and empty
    // input gives X''. The resize may move the buffer, so bytes must not be a view into out.
    out.resize(at + bytes.size() * 2 + 3);
    char* p = out.data() + at;
    *p++ = 'X';
    *p++ = '\'';
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *p++ = digits[b >> 4];
        *p++ = digits[b & 0x0F];
    }
    *p = '\'';
}

std::string quote_binary(std::span<const std::uint8_t> bytes) {
    std::string out;
    append_quoted_binary(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return out;
}

std::string quote_binary(std::string_view bytes) {
    std::string out;
    append_quoted_binary(out, bytes);
    return out;
}

AccountName split_account(std::string_view account) {
    AccountName name;
    // The last "@" divides, so a user name may hold one itself: "a@b@host" gives user "a@b" and
    // host "host".
    auto at = account.rfind('@');
    if (at == std::string_view::npos) {
        name.user = std::string(account);
        return name;
    }
    name.user = std::string(account.substr(0, at));
    name.host = std::string(account.substr(at + 1));
    // Set even when nothing follows the "@", which tells "root@" from "root".
    name.has_host = true;
    return name;
}

std::string quote_account(std::string_view account) {
    AccountName name = split_account(account);
    // "root@" keeps its empty host here and gives "`root`@``"; quote_grantee drops it and gives
    // "`root`".
    if (!name.has_host) return quote_identifier(name.user);
    return quote_identifier(name.user) + "@" + quote_identifier(name.host);
}

std::string quote_grantee(std::string_view account) {
    AccountName name = split_account(account);
    if (!name.has_host || name.host.empty()) return quote_identifier(name.user);
    return quote_identifier(name.user) + "@" + quote_identifier(name.host);
}

std::string privilege_level(std::string_view database, std::string_view table) {
    // A star in backticks would name an object called "*" instead of standing for all of them.
    const auto part = [](std::string_view name) { return name == "*" ? std::string("*") : quote_identifier(name); };
    return part(database) + "." + part(table);
}

bool split_privilege_level(std::string_view level, PrivilegeLevel& out) {
    using Foundation::Sql::TokenKind;
    // The last slot is the one being filled, and while it is empty no name has been read for it. A
    // dot opens the second slot. out is written only after the whole text has passed.
    std::vector<std::string> parts(1);
    bool dot = false;
    for (const auto& token : Foundation::Sql::Lexer::tokenize(level)) {
        const std::string_view text = token.text(level);
        if (token.kind == TokenKind::Whitespace) continue;
        if (token.unterminated) return false;
        if (text == ".") {
            if (dot || parts.back().empty()) return false;
            dot = true;
            parts.emplace_back();
            continue;
        }
        // Two names with no dot between them, as in "a b", are refused.
        if (!parts.back().empty()) return false;
        if (token.kind == TokenKind::QuotedName) {
            std::string name;
            for (std::size_t at = 1; at + 1 < text.size(); ++at) {
                name += text[at];
                // The first backtick of a doubled pair has been added, so the second is stepped
                // over.
                if (text[at] == '`') ++at;
            }
            if (name.empty()) return false;
            parts.back() = name;
        } else if (token.kind == TokenKind::Word || text == "*") {
            parts.back() = std::string(text);
        } else {
            return false;
        }
    }
    // Catches a level that ends early: "db" has no dot, and "db." has an empty second part.
    if (!dot || parts.size() != 2 || parts[0].empty() || parts[1].empty()) return false;
    out.database = parts[0];
    out.table = parts[1];
    return true;
}

std::string database_pattern(std::string_view name) {
    std::string out;
    for (char c : name) {
        // In a grant "_" and "%" are wildcards in the database name. Unescaped, a grant on "my_db"
        // would also cover "myxdb"; here it becomes "my\_db".
        if (c == '_' || c == '%' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

bool database_of_pattern(std::string_view pattern, std::string& name) {
    std::string out;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const char c = pattern[at];
        // An unescaped wildcard can match several databases, so there is no single name to return,
        // and the caller's name stays as it was.
        if (c == '_' || c == '%') return false;
        // The character after a backslash is taken as it is, so "my\_db" gives "my_db"; a
        // backslash at the very end is kept.
        if (c == '\\' && at + 1 < pattern.size()) out += pattern[++at];
        else out += c;
    }
    name = out;
    return true;
}

} // namespace Tavrin::Verdane::Helpers::Sql
