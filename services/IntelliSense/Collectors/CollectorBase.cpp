/*
 * Files a vendor's keywords and functions as completion members, in a fixed order with a stop
 * check between the steps. `collect` drives the pass: keywords need no connection, the later steps
 * run only while `going_on` holds, and what was appended stays when a later step is skipped.
 * Function entries are plain text, which a small parser splits into a type word and a name. The
 * table step does nothing here and is there to be overridden.
 */
#include "services/IntelliSense/Collectors/CollectorBase.hpp"

#include "Providers/Contract/Threads.hpp"
#include "core/Contracts/Database/IConnection.hpp"

#include <glib.h>
#include <glib/gi18n-lib.h>

namespace Tavrin::IntelliSense {

using Verdane::Contracts::Database::DBStatus;

bool CollectorBase::going_on(const IConnection& connection) {
    return connection.get_status() == DBStatus::Opened && !Threads::current().is_cancelled();
}

void CollectorBase::collect(DataHost& host, const IConnectionPtr& connection, const std::string& database) {
    // Runs before the connection is looked at, so even a null or closed one leaves the keywords in
    // the cache.
    collect_keywords(host, database);
    if (!connection) {
        g_critical("collect: connection != NULL");
        return;
    }
    if (!going_on(*connection)) {
        g_debug("completion: the connection closed; collected the keywords only");
        return;
    }
    collect_functions(host, connection, database);
    if (!going_on(*connection)) {
        g_debug("completion: the connection closed; collected the keywords and functions only");
        return;
    }
    collect_tables(host, connection, database);
}

MemberPtr CollectorBase::keyword_member(const std::string& keyword, const std::string& database, int index) {
    MemberDetail::Fields f;
    f.target = DataTarget::Keywords;
    f.category = MemberType::Keyword;
    f.index = index;
    f.database = database;
    f.schema = "SQL";
    f.name = keyword;
    return MemberDetail::create(std::move(f));
}

void CollectorBase::collect_keywords(DataHost& host, const std::string& database) {
    if (!vendor_) return;
    int index = 0;
    DataHost::Members members;
    // The index is the keyword's place in the vendor's list, counted from 0.
    for (const auto& keyword : vendor_->get_keywords()) members.push_back(keyword_member(keyword, database, index++));
    host.append(members);
}

namespace {

// Word characters of a function entry: ASCII letters, digits, the underscore, and any letter
// outside ASCII (its UTF-8 bytes).
bool word_char(char c) {
    return g_ascii_isalnum(c) || c == '_' || (static_cast<unsigned char>(c) & 0x80) != 0;
}

std::size_t skip(const std::string& s, std::size_t i, bool (*pred)(char)) {
    while (i < s.size() && pred(s[i])) ++i;
    return i;
}

bool space_char(char c) { return g_ascii_isspace(c); }
// Parentheses are not in the set, so "F(DECIMAL(10))" stops at the inner "(" and is no argument
// list.
bool argument_char(char c) { return word_char(c) || space_char(c) || c == ','; }

// From `i`: blanks, then "(" word characters, blanks and commas ")".
bool argument_list_at(const std::string& s, std::size_t i) {
    i = skip(s, i, space_char);
    if (i >= s.size() || s[i] != '(') return false;
    i = skip(s, i + 1, argument_char);
    return i < s.size() && s[i] == ')';
}

// "NAME(args)" or "TYPE NAME(args)" at the start of one of the entry's lines.
bool parse_entry(const std::string& entry, std::string& name, std::string& type) {
    // The bound includes the size, so an empty last line is still looked at; `skip` and
    // `argument_list_at` accept an index at the end.
    for (std::size_t line = 0; line <= entry.size();) {
        const std::size_t first_end = skip(entry, line, word_char);
        // One word before the list is tried first: "NOW()" gives the name NOW and no type. In "INT
        // LENGTH(s)" a word follows INT instead of "(", so the branch below takes INT as type and
        // LENGTH as name.
        if (argument_list_at(entry, first_end)) {
            name = entry.substr(line, first_end - line);
            type.clear();
            return true;
        }
        if (first_end > line) {
            const std::size_t second = skip(entry, first_end, space_char);
            const std::size_t second_end = skip(entry, second, word_char);
            if (argument_list_at(entry, second_end)) {
                type = entry.substr(line, first_end - line);
                name = entry.substr(second, second_end - second);
                return true;
            }
        }
        const std::size_t next = entry.find('\n', line);
        if (next == std::string::npos) break;
        line = next + 1;
    }
    return false;
}

} // namespace

// "NOW()" gets the translated "Unknown" as its type. An entry that does not parse keeps name and
// type empty, but its full text still stands in the signature.
MemberPtr CollectorBase::function_member(const std::string& entry, const std::string& database, DataTarget target) {
    MemberDetail::Fields f;
    f.target = target;
    f.category = MemberType::Function;
    f.database = database;
    f.schema = "FUN";
    f.signature = entry;
    std::string type;
    if (parse_entry(entry, f.name, type)) f.type_name = type.empty() ? std::string(_("Unknown")) : type;
    return MemberDetail::create(std::move(f));
}

void CollectorBase::collect_functions(DataHost& host, const IConnectionPtr&, const std::string& database) {
    if (!vendor_) return;
    DataHost::Members members;
    for (const auto& entry : vendor_->get_functions())
        members.push_back(function_member(entry, database, DataTarget::Standard));
    // Filed as one batch, after the whole list is built.
    host.append(members);
}

void CollectorBase::collect_tables(DataHost&, const IConnectionPtr&, const std::string&) {}

} // namespace Tavrin::IntelliSense
