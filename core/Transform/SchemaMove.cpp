#include "core/Transform/SchemaMove.hpp"

#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Helpers/StringHelper.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaEvent.hpp"
#include "core/Model/MetaFunction.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaTrigger.hpp"
#include "core/Model/MetaView.hpp"

namespace Tavrin::Verdane::Transform {

using namespace MetaModel;
using Contracts::Database::IConnection;
namespace Lex = Foundation::Sql;
namespace Sql = Helpers::Sql;

// Everything of a schema moves under a new name, references to itself included. The names are
// taken by value: `from` is often the schema's own name, which this changes.
void move_schema(MetaSchema& schema, const std::string from, const std::string to) {
    const auto move = [&](MetaObject& object) {
        if (object.get_schema() == from || object.get_schema().empty()) object.set_schema(to);
        if (object.get_database() == from) object.set_database(to);
    };
    move(schema);
    schema.set_name(to);
    for (const auto& table : *schema.get_tables()) {
        move(*table);
        for (const auto& c : *table->get_columns()) move(*c);
        for (const auto& i : *table->get_indexes()) move(*i);
        for (const auto& t : *table->get_triggers()) move(*t);
        for (const auto& c : *table->get_constraints()) {
            move(*c);
            if (auto key = std::dynamic_pointer_cast<MetaForeignKey>(c); key && key->get_refer_schema() == from)
                key->set_refer_schema(to);
        }
    }
    for (const auto& view : *schema.get_views()) {
        move(*view);
        for (const auto& c : *view->get_columns()) move(*c);
    }
    for (const auto* routines : {schema.get_functions().get(), schema.get_procedures().get()})
        for (const auto& f : *routines) move(*f);
    for (const auto& e : *schema.get_events()) move(*e);
}

namespace {

// A name token's text: a quoted name unquoted (its doubled quotes single), a word as it is.
std::string name_of(const Lex::Token& token, std::string_view text) {
    const auto raw = token.text(text);
    if (token.kind == Lex::TokenKind::Word || raw.size() < 2) return std::string(raw);
    const char quote = raw.front();
    std::string name;
    for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
        name += raw[i];
        if (raw[i] == quote) ++i;
    }
    return name;
}

// Whether an sql_mode reads "…" as a name (ANSI stands for a set that holds ANSI_QUOTES).
bool reads_double_quotes_as_names(std::string_view sql_mode) {
    std::size_t start = 0;
    while (start <= sql_mode.size()) {
        std::size_t end = sql_mode.find(',', start);
        if (end == std::string_view::npos) end = sql_mode.size();
        const auto word = Helpers::StringHelper::strip(sql_mode.substr(start, end - start));
        if (word == "ANSI_QUOTES" || word == "ANSI") return true;
        start = end + 1;
    }
    return false;
}

} // namespace

// A view's body as the server prints it names its tables with their schema: read from the source,
// it names the source. Each schema part naming `from` (before a name of the source's own objects,
// or the first of three parts) names `to` instead.
std::string requalify(const std::string& body, const std::string& from, const std::string& to,
                      const std::set<std::string>& objects, const Lex::LexerOptions& lexing, bool ansi_quotes) {
    std::vector<Lex::Token> tokens;
    for (const auto& token : Lex::Lexer::tokenize(body, lexing))
        if (token.kind != Lex::TokenKind::Whitespace && token.kind != Lex::TokenKind::LineComment &&
            token.kind != Lex::TokenKind::BlockComment)
            tokens.push_back(token);
    const auto is_name = [&](std::size_t i) {
        return i < tokens.size() &&
               (tokens[i].kind == Lex::TokenKind::QuotedName || tokens[i].kind == Lex::TokenKind::Word ||
                (ansi_quotes && tokens[i].kind == Lex::TokenKind::DoubleQuoted));
    };
    const auto is_dot = [&](std::size_t i) {
        return i < tokens.size() && tokens[i].kind == Lex::TokenKind::Symbol && tokens[i].text(body) == ".";
    };
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!is_name(i) || (i > 0 && is_dot(i - 1)) || !is_dot(i + 1) || !is_name(i + 2)) continue;
        if (name_of(tokens[i], body) != from) continue;
        const bool three_parts = is_dot(i + 3) && is_name(i + 4);
        if (!three_parts && !objects.count(name_of(tokens[i + 2], body))) continue;
        out.append(body, copied, tokens[i].offset - copied);
        if (to.empty()) {
            copied = tokens[i + 1].offset + tokens[i + 1].length;
            continue;
        }
        out += Sql::quote_identifier(to);
        copied = tokens[i].offset + tokens[i].length;
    }
    out.append(body, copied, std::string::npos);
    return out;
}

std::set<std::string> own_names(const MetaSchema& schema) {
    std::set<std::string> names;
    for (const auto& t : *schema.get_tables()) names.insert(t->get_name());
    for (const auto& v : *schema.get_views()) names.insert(v->get_name());
    for (const auto* routines : {schema.get_functions().get(), schema.get_procedures().get()})
        for (const auto& f : *routines) names.insert(f->get_name());
    return names;
}

// Read token by token, never replaced as text: the schema's name in a literal or a comment of the
// body is the user's data and stays.
void requalify_triggers(MetaSchema& schema, const std::string& from, const std::string& to,
                        std::set<std::string> objects) {
    for (const auto& table : *schema.get_tables())
        for (const auto& t : *table->get_triggers()) objects.insert(t->get_name());
    for (const auto& table : *schema.get_tables())
        for (const auto& trigger : *table->get_triggers()) {
            auto& attributes = *trigger->get_attributes();
            const auto mode = attributes.find("SQL_MODE");
            const std::string sql_mode = mode != attributes.end() ? mode->second : std::string();
            Lex::LexerOptions lexing;
            lexing.backslash_escapes = Sql::escapes_of_mode(sql_mode) == Sql::Escapes::backslash;
            const bool ansi = reads_double_quotes_as_names(sql_mode);
            // Written only where it changes: the caller may share the triggers that name nothing.
            if (auto body = requalify(trigger->get_body(), from, to, objects, lexing, ansi); body != trigger->get_body())
                trigger->set_body(body);
            if (auto typed = attributes.find("CREATE"); typed != attributes.end())
                if (auto text = requalify(typed->second, from, to, objects, lexing, ansi); text != typed->second)
                    typed->second = std::move(text);
        }
}

std::string under_own_mode(IConnection& target, const std::map<std::string, std::string>& attributes,
                           const std::function<std::string(Contracts::Database::IBuildable&)>& build) {
    auto builder = target.builder();
    const auto escapes = target.statement() ? target.statement()->get_escapes() : Sql::Escapes::backslash;
    const auto mode = attributes.find("SQL_MODE");
    const auto zone = attributes.find("TIME_ZONE");
    std::string text;
    if (mode != attributes.end()) {
        text += "SET @tavrin_sql_mode = @@SESSION.sql_mode;\n";
        text += "SET SESSION sql_mode = " + Sql::quote_string(mode->second, escapes) + ";\n";
    }
    if (zone != attributes.end() && !zone->second.empty()) {
        text += "SET @tavrin_time_zone = @@SESSION.time_zone;\n";
        text += "SET SESSION time_zone = " + Sql::quote_string(zone->second, escapes) + ";\n";
    }
    auto own = mode != attributes.end() ? builder->with_escapes(Sql::escapes_of_mode(mode->second)) : nullptr;
    const std::string made = build(own ? *own : *builder);
    text += made;
    // An event's text ends without a statement end.
    if (const auto stripped = Helpers::StringHelper::strip(made); !stripped.empty() && stripped.back() != ';') text += ";";
    if (mode != attributes.end()) text += "\nSET SESSION sql_mode = @tavrin_sql_mode;\n";
    if (zone != attributes.end() && !zone->second.empty()) text += "\nSET SESSION time_zone = @tavrin_time_zone;\n";
    return text;
}

// Views in an order where each comes after the views of the list it reads from (found by their
// quoted names in its stored query: a name that only looks like one costs nothing but order).
std::vector<std::shared_ptr<MetaView>> order_views(const std::vector<std::shared_ptr<MetaView>>& views) {
    std::vector<std::shared_ptr<MetaView>> ordered;
    std::vector<bool> placed(views.size(), false);
    std::vector<std::string> names;
    names.reserve(views.size());
    for (const auto& view : views) names.push_back(Sql::quote_identifier(view->get_name()));
    while (ordered.size() < views.size()) {
        bool progress = false;
        for (std::size_t i = 0; i < views.size(); ++i) {
            if (placed[i]) continue;
            bool ready = true;
            for (std::size_t j = 0; j < views.size() && ready; ++j)
                if (j != i && !placed[j] && views[i]->get_definition().find(names[j]) != std::string::npos) ready = false;
            if (!ready) continue;
            placed[i] = true;
            ordered.push_back(views[i]);
            progress = true;
        }
        if (progress) continue;
        // Only a cycle (which the server cannot hold) is left: keep the list order.
        for (std::size_t i = 0; i < views.size(); ++i)
            if (!placed[i]) {
                placed[i] = true;
                ordered.push_back(views[i]);
            }
    }
    return ordered;
}

} // namespace Tavrin::Verdane::Transform
