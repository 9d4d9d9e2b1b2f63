// The MariaDB adapter for single schema objects: views, indexes, triggers, routines and events.

#include "core/Supports/Database/MariaDB/MariaDBAdapter.hpp"

#include "core/Contracts/Database/IConnection.hpp"
#include "core/Foundation/Sql/Lexer.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaEvent.hpp"
#include "core/Model/MetaFunction.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Model/MetaTrigger.hpp"
#include "core/Model/MetaView.hpp"
#include "core/Supports/Database/MariaDB/MariaDBBuilderText.hpp"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace Tavrin::Verdane::Supports::Database::MariaDB {

using namespace MetaModel;
namespace Sql = Helpers::Sql;
namespace Lex = Foundation::Sql;
using Providers::Contract::TableModel;

namespace {

bool is_code(const Lex::Token& token) {
    return token.kind != Lex::TokenKind::Whitespace && token.kind != Lex::TokenKind::LineComment &&
           token.kind != Lex::TokenKind::BlockComment;
}

// The code tokens of a text, comments and white space left out.
std::vector<Lex::Token> code_tokens(std::string_view text, Lex::LexerOptions options = {}) {
    std::vector<Lex::Token> tokens;
    for (const auto& token : Lex::Lexer::tokenize(text, options))
        if (is_code(token)) tokens.push_back(token);
    return tokens;
}

// The first of them: a wide table's column lines are not read to their ends for their names.
std::optional<Lex::Token> first_code_token(std::string_view text) {
    Lex::Lexer lexer;
    std::size_t pos = 0;
    while (auto token = lexer.next(text, pos, false)) {
        if (is_code(*token)) return token;
        pos += token->length;
    }
    return std::nullopt;
}

// The text a quoted name, string or account part stands for.
std::string unquote(std::string_view text) {
    if (text.size() >= 2 && (text.front() == '`' || text.front() == '\'' || text.front() == '"') &&
        text.back() == text.front()) {
        const char quote = text.front();
        std::string out;
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            out += text[i];
            if (text[i] == quote && i + 2 < text.size() && text[i + 1] == quote) ++i;
        }
        return out;
    }
    return std::string(text);
}

// The catalogue's interval value as it stands in EVERY: a number, or a literal for the composite
// units ('1:30' HOUR_MINUTE), which MariaDB already reports quoted.
std::string interval_value(const std::string& value) {
    if (is_plain_number(value) || (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')) return value;
    return Sql::quote_string(value);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Views

namespace AdapterText {

ViewHead parse_create_view(std::string_view text) {
    ViewHead head;
    const auto all = Lex::Lexer::tokenize(text);
    std::size_t i = 0;
    const auto skip_space = [&] {
        while (i < all.size() && !is_code(all[i])) ++i;
    };
    const auto word = [&](std::string_view keyword) {
        skip_space();
        if (i < all.size() && all[i].kind == Lex::TokenKind::Word && Lex::word_equals(all[i].text(text), keyword)) {
            ++i;
            return true;
        }
        return false;
    };
    // The value after "=": the tokens up to the next white space, each unquoted.
    const auto value = [&] {
        skip_space();
        if (i < all.size() && all[i].text(text) == "=") ++i;
        skip_space();
        std::string out;
        for (; i < all.size() && is_code(all[i]); ++i) {
            const std::string_view piece = all[i].text(text);
            if (all[i].kind == Lex::TokenKind::Variable) // @`host` or @'host'
                out += "@" + unquote(piece.substr(1));
            else
                out += unquote(piece);
        }
        return out;
    };

    if (!word("CREATE")) return head;
    if (word("OR")) word("REPLACE");
    for (;;) {
        if (word("ALGORITHM")) {
            head.algorithm = value();
        } else if (word("DEFINER")) {
            head.definer = value();
        } else if (word("SQL")) {
            if (!word("SECURITY")) return head;
            skip_space();
            if (i < all.size()) head.security = std::string(all[i++].text(text));
        } else {
            break;
        }
    }
    if (!word("VIEW")) return head;
    skip_space();
    while (i < all.size() && is_code(all[i])) ++i; // the view's name
    if (!word("AS")) return head;
    skip_space();
    if (i >= all.size()) return head;
    const std::size_t start = all[i].offset;
    std::size_t end = text.size();

    // WITH [CASCADED | LOCAL] CHECK OPTION closes the statement.
    std::vector<const Lex::Token*> tail;
    for (std::size_t k = all.size(); k > i && tail.size() < 4; --k)
        if (is_code(all[k - 1])) tail.push_back(&all[k - 1]);
    const auto is = [&](std::size_t n, std::string_view keyword) {
        return n < tail.size() && tail[n]->kind == Lex::TokenKind::Word && Lex::word_equals(tail[n]->text(text), keyword);
    };
    if (is(0, "OPTION") && is(1, "CHECK")) {
        if (is(2, "WITH")) {
            head.check = "CASCADED";
            end = tail[2]->offset;
        } else if ((is(2, "CASCADED") || is(2, "LOCAL")) && is(3, "WITH")) {
            head.check = upper(tail[2]->text(text));
            end = tail[3]->offset;
        }
    }
    head.definition = std::string(text.substr(start, end - start));
    head.parsed = true;
    return head;
}

std::vector<std::pair<std::string, std::string>> create_options(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> options;
    std::size_t i = 0;
    const auto space = [&] {
        while (i < text.size() && text[i] == ' ') ++i;
    };
    // A quoted part: backticks doubled inside names, quotes doubled or backslash-escaped in values.
    const auto quoted = [&] {
        const char quote = text[i++];
        std::string out;
        while (i < text.size()) {
            const char ch = text[i++];
            if (ch == '\\' && quote == '\'' && i < text.size()) {
                out += text[i++];
            } else if (ch == quote) {
                if (i < text.size() && text[i] == quote) {
                    out += quote;
                    ++i;
                } else {
                    break;
                }
            } else {
                out += ch;
            }
        }
        return out;
    };
    const auto bare = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '=') ++i;
        return std::string(text.substr(from, i - from));
    };
    for (space(); i < text.size(); space()) {
        // An option the engine defines stands quoted, named as the table's statement wrote it.
        const std::string key = text[i] == '`' ? quoted() : upper(bare());
        std::string value;
        if (i < text.size() && text[i] == '=') {
            ++i;
            value = i < text.size() && text[i] == '\'' ? quoted() : bare();
        }
        if (!key.empty()) options.emplace_back(key, value);
    }
    return options;
}

std::string sequence_definition(std::string_view text) {
    // CREATE SEQUENCE `name` <definition>
    const auto tokens = code_tokens(text);
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
        if (tokens[k].kind == Lex::TokenKind::Word && Lex::word_equals(tokens[k].text(text), "SEQUENCE")) {
            const auto& name = tokens[k + 1];
            return strip(text.substr(name.offset + name.length));
        }
    }
    return {};
}

namespace {

// A key's line of a SHOW CREATE TABLE text ("PRIMARY KEY (`a`) USING BTREE KEY_BLOCK_SIZE=4",
// "UNIQUE KEY `u` (`b`(10)) ..."), without its two leading blanks: the key's name ("PRIMARY" for
// the primary key) and what follows its column list.
std::optional<std::pair<std::string, KeyOptions>> key_line(std::string_view line) {
    // A column's line (its quoted name first) is none: a wide table's are not read through.
    if (!line.empty() && line.front() == '`') return std::nullopt;
    const auto tokens = code_tokens(line);
    std::size_t k = 0;
    const auto is = [&](std::size_t at, std::string_view word) {
        return at < tokens.size() && tokens[at].kind == Lex::TokenKind::Word && Lex::word_equals(tokens[at].text(line), word);
    };
    std::string name;
    if (is(0, "PRIMARY") && is(1, "KEY")) {
        name = "PRIMARY";
        k = 2;
    } else {
        if (is(0, "UNIQUE") || is(0, "FULLTEXT") || is(0, "SPATIAL")) k = 1;
        if (!is(k, "KEY") || k + 1 >= tokens.size() || tokens[k + 1].kind != Lex::TokenKind::QuotedName) return std::nullopt;
        name = unquote(tokens[k + 1].text(line));
        k += 2;
    }
    if (k >= tokens.size() || tokens[k].text(line) != "(") return std::nullopt;
    for (int depth = 0; k < tokens.size(); ++k) {
        const auto piece = tokens[k].text(line);
        if (tokens[k].kind != Lex::TokenKind::Symbol) continue;
        if (piece == "(") ++depth;
        if (piece == ")" && --depth == 0) break;
    }
    KeyOptions options;
    for (++k; k < tokens.size(); ++k) {
        if (is(k, "USING") && k + 1 < tokens.size()) {
            options.method = upper(tokens[++k].text(line));
        } else if (is(k, "KEY_BLOCK_SIZE") && k + 2 < tokens.size() && tokens[k + 1].text(line) == "=") {
            const auto value = tokens[k + 2].text(line);
            std::from_chars(value.data(), value.data() + value.size(), options.key_block_size);
            k += 2;
        }
    }
    return std::make_pair(std::move(name), options);
}

} // namespace

CreateTableParts parse_create_table(std::string_view text) {
    CreateTableParts parts;
    const auto name_at = [](std::string_view line) {
        const auto token = first_code_token(line);
        return token ? unquote(token->text(line)) : std::string();
    };
    // The clause after the table's options: " PARTITION BY ..." on a line of its own.
    if (const auto at = text.find("\n PARTITION BY"); at != std::string_view::npos)
        parts.partition = strip(text.substr(at));
    else if (const auto at2 = text.find("\nPARTITION BY"); at2 != std::string_view::npos)
        parts.partition = strip(text.substr(at2));
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.front() == ')') {
            // The table's options: what the statement gave, not what the engine chose.
            const auto tokens = code_tokens(line);
            for (std::size_t k = 0; k + 2 < tokens.size(); ++k) {
                if (tokens[k].kind != Lex::TokenKind::Word || tokens[k + 1].text(line) != "=") continue;
                // A value is one token or a parenthesised list (UNION=(`a`,`b`)).
                std::size_t last = k + 2;
                for (int depth = 0; last < tokens.size(); ++last) {
                    const auto piece = tokens[last].text(line);
                    if (tokens[last].kind == Lex::TokenKind::Symbol && piece == "(") ++depth;
                    if (tokens[last].kind == Lex::TokenKind::Symbol && piece == ")") --depth;
                    if (depth <= 0) break;
                }
                if (last >= tokens.size()) break;
                const std::size_t from = tokens[k + 2].offset;
                parts.table_options.emplace_back(upper(tokens[k].text(line)),
                                                 std::string(line.substr(from, tokens[last].offset + tokens[last].length - from)));
                k = last;
            }
            continue;
        }
        if (line.size() < 3 || line.substr(0, 2) != "  ") continue;
        line.remove_prefix(2);
        if (!line.empty() && line.back() == ',') line.remove_suffix(1);
        if (line.substr(0, 11) == "PERIOD FOR ") {
            parts.periods.emplace_back(line);
            parts.period_names.push_back(name_at(line.substr(11)));
        } else if (line.front() == '`') {
            const std::string column = name_at(line);
            if (contains(line, " AS ROW START")) parts.generated[column] = "ROW START";
            if (contains(line, " AS ROW END")) parts.generated[column] = "ROW END";
        } else if (line.substr(0, 11) == "CONSTRAINT ") {
            const auto tokens = code_tokens(line);
            if (tokens.size() > 2 && tokens[2].kind == Lex::TokenKind::Word && Lex::word_equals(tokens[2].text(line), "CHECK"))
                parts.check_names.push_back(unquote(tokens[1].text(line)));
        }
        if (const auto key = key_line(line)) {
            parts.keys[key->first] = key->second;
        }
        if (line.front() != '`' && contains(line, " WITHOUT OVERLAPS")) {
            // UNIQUE KEY `name` (`a`,`period` WITHOUT OVERLAPS)
            const auto open = line.find('(');
            const auto close = line.rfind(')');
            if (open == std::string_view::npos || close == std::string_view::npos || close < open) continue;
            const std::string key = name_at(line.substr(line.find('`')));
            const auto columns = split_list(line.substr(open + 1, close - open - 1));
            parts.key_columns[key] = columns;
        }
    }
    return parts;
}

std::optional<std::string> parameter_list(std::string_view text) {
    // CREATE ... FUNCTION|PROCEDURE name ( list ) ...: the first "(" after the kind word.
    const auto tokens = code_tokens(text);
    std::size_t k = 0;
    while (k < tokens.size() && !(tokens[k].kind == Lex::TokenKind::Word &&
                                  (Lex::word_equals(tokens[k].text(text), "FUNCTION") ||
                                   Lex::word_equals(tokens[k].text(text), "PROCEDURE"))))
        ++k;
    while (k < tokens.size() && tokens[k].text(text) != "(") ++k;
    if (k >= tokens.size()) return std::nullopt;
    const std::size_t open = k;
    int depth = 0;
    for (; k < tokens.size(); ++k) {
        const std::string_view piece = tokens[k].text(text);
        if (tokens[k].kind != Lex::TokenKind::Symbol) continue;
        if (piece == "(") ++depth;
        if (piece == ")" && --depth == 0) {
            const std::size_t from = tokens[open].offset + 1;
            return std::string(text.substr(from, tokens[k].offset - from));
        }
    }
    return std::nullopt;
}

namespace {

bool is_word(std::string_view text, const Lex::Token& token, std::string_view keyword) {
    return token.kind == Lex::TokenKind::Word && Lex::word_equals(token.text(text), keyword);
}

Lex::LexerOptions lexing_of(std::string_view sql_mode) { return Lex::LexerOptions{!Lex::mode_has_no_backslash_escapes(sql_mode)}; }

} // namespace

std::optional<std::string> routine_source_body(std::string_view text, std::string_view sql_mode) {
    // CREATE ... FUNCTION|PROCEDURE name (params) [RETURNS type]\n[    characteristic\n]...body
    const auto tokens = code_tokens(text, lexing_of(sql_mode));
    std::size_t k = 0;
    while (k < tokens.size() && !is_word(text, tokens[k], "FUNCTION") && !is_word(text, tokens[k], "PROCEDURE")) ++k;
    const bool function = k < tokens.size() && is_word(text, tokens[k], "FUNCTION");
    while (k < tokens.size() && tokens[k].text(text) != "(") ++k;
    int depth = 0;
    for (; k < tokens.size(); ++k) {
        const std::string_view piece = tokens[k].text(text);
        if (tokens[k].kind != Lex::TokenKind::Symbol) continue;
        if (piece == "(") ++depth;
        if (piece == ")" && --depth == 0) break;
    }
    if (k >= tokens.size()) return std::nullopt;
    std::size_t at = tokens[k].offset + 1;
    // The server prints the return type on the header's line and each characteristic on a line
    // of its own, indented by four blanks.
    const auto line_end = [&](std::size_t from) {
        const auto end = text.find('\n', from);
        return end == std::string_view::npos ? text.size() : end;
    };
    if (function) at = line_end(at);
    static constexpr std::string_view starts[] = {"LANGUAGE", "DETERMINISTIC", "NOT", "CONTAINS", "NO",
                                                  "READS", "MODIFIES", "SQL", "COMMENT"};
    while (at < text.size() && text[at] == '\n' && text.substr(at + 1, 4) == "    ") {
        std::size_t word = at + 5;
        std::size_t end = word;
        while (end < text.size() && Lex::is_word_byte(static_cast<unsigned char>(text[end]))) ++end;
        const std::string_view first = text.substr(word, end - word);
        if (std::none_of(std::begin(starts), std::end(starts), [&](std::string_view s) { return Lex::word_equals(first, s); }))
            break;
        at = line_end(at + 1);
    }
    if (at < text.size() && text[at] == '\n') ++at;
    return std::string(text.substr(at));
}

std::optional<TriggerTail> trigger_tail(std::string_view text, std::string_view sql_mode) {
    // CREATE ... TRIGGER name time event ON table FOR EACH ROW [FOLLOWS|PRECEDES other] body
    const auto tokens = code_tokens(text, lexing_of(sql_mode));
    for (std::size_t k = 0; k + 2 < tokens.size(); ++k) {
        if (!is_word(text, tokens[k], "FOR") || !is_word(text, tokens[k + 1], "EACH") || !is_word(text, tokens[k + 2], "ROW"))
            continue;
        TriggerTail tail;
        std::size_t body = k + 3;
        if (body + 1 < tokens.size() && (is_word(text, tokens[body], "FOLLOWS") || is_word(text, tokens[body], "PRECEDES"))) {
            tail.order = upper(tokens[body].text(text));
            tail.other = unquote(tokens[body + 1].text(text));
            body += 2;
        }
        if (body >= tokens.size()) return std::nullopt;
        tail.body = std::string(text.substr(tokens[body].offset));
        return tail;
    }
    return std::nullopt;
}

std::optional<std::string> event_source_body(std::string_view text, std::string_view sql_mode) {
    // CREATE ... EVENT name ON SCHEDULE ... [COMMENT '...'] DO body
    const auto tokens = code_tokens(text, lexing_of(sql_mode));
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k)
        if (is_word(text, tokens[k], "DO")) return std::string(text.substr(tokens[k + 1].offset));
    return std::nullopt;
}

std::string block_body(std::string_view body) {
    const std::string text = strip(body);
    const auto tokens = code_tokens(text);
    const auto is_word = [&](std::size_t n, std::string_view keyword) {
        return n < tokens.size() && tokens[n].kind == Lex::TokenKind::Word && Lex::word_equals(tokens[n].text(text), keyword);
    };
    if (tokens.size() < 2 || !is_word(0, "BEGIN") || is_word(1, "NOT") || !is_word(tokens.size() - 1, "END"))
        return text;
    const std::size_t from = tokens[0].offset + tokens[0].length;
    return strip(std::string_view(text).substr(from, tokens.back().offset - from));
}

} // namespace AdapterText

void MariaDBAdapter::fill_meta_view(const std::shared_ptr<MetaView>& view) {
    if (!present(view.get(), "fill_meta_view", "view") || view->is_filled()) return;
    const auto model = query("SHOW CREATE VIEW " + Sql::quote_name(view->get_schema(), view->get_name()) + ";");
    if (model->get_n_items() != 1) {
        g_critical("fill_meta_view: one row expected for %s, got %zu", view->get_name().c_str(), model->get_n_items());
        return;
    }
    const std::string text = cell(*model, 1, 0);
    const auto head = AdapterText::parse_create_view(text);
    if (!head.parsed) {
        view->set_definition(text);
    } else {
        auto& attributes = *view->get_attributes();
        if (!head.check.empty()) attributes["CHECK"] = head.check;
        view->set_definition(head.definition);
        if (!head.algorithm.empty()) attributes["ALGORITHM"] = head.algorithm;
        if (!head.definer.empty()) attributes["DEFINER"] = head.definer;
        if (!head.security.empty()) attributes["SECURITY"] = head.security;
    }
    // The catalogue knows the view's columns; the definition's select list only hints at them.
    auto& columns = *view->get_columns();
    columns.clear();
    read_columns(view->get_schema(), view->get_name(), columns);
    view->set_filled(true);
}

// ---------------------------------------------------------------------------------------------
// Indexes and triggers

void MariaDBAdapter::fill_meta_index(const std::shared_ptr<MetaIndex>& index) {
    if (!present(index.get(), "fill_meta_index", "index") || index->is_filled()) return;
    const auto model = query("SELECT TABLE_NAME, NON_UNIQUE, INDEX_TYPE, INDEX_COMMENT, SEQ_IN_INDEX, COLUMN_NAME, "
                             "SUB_PART, COLLATION FROM `information_schema`.`STATISTICS` WHERE INDEX_SCHEMA = " +
                             literal(index->get_schema()) + " AND TABLE_NAME = " + literal(index->get_entity()) +
                             " AND INDEX_NAME = " + literal(index->get_name()) + " ORDER BY SEQ_IN_INDEX ASC;");
    const TableModel& m = *model;
    if (m.get_n_items() == 0) {
        g_critical("fill_meta_index: no index %s on %s", index->get_name().c_str(), index->get_entity().c_str());
        return;
    }
    if (const std::string kind = AdapterText::index_kind(cell(m, 1, 0), cell(m, 2, 0)); !kind.empty())
        index->set_kind(kind);
    index->set_method(cell(m, 2, 0));
    index->set_comment(cell(m, 3, 0));
    for (int row = 0; row < static_cast<int>(m.get_n_items()); ++row)
        index->append(AdapterText::index_column(cell(m, 5, row), cell(m, 6, row), cell(m, 7, row)));
    index->set_filled(true);
}

void MariaDBAdapter::fill_meta_trigger(const std::shared_ptr<MetaTrigger>& trigger) {
    if (!present(trigger.get(), "fill_meta_trigger", "trigger") || trigger->is_filled()) return;
    const auto model = query("SELECT EVENT_OBJECT_TABLE, DEFINER, ACTION_TIMING, EVENT_MANIPULATION, "
                             "ACTION_ORIENTATION, ACTION_STATEMENT, SQL_MODE FROM information_schema.TRIGGERS WHERE "
                             "TRIGGER_SCHEMA = " +
                             literal(trigger->get_schema()) + " AND TRIGGER_NAME = " + literal(trigger->get_name()) + ";");
    const TableModel& m = *model;
    if (m.get_n_items() == 0) {
        g_critical("fill_meta_trigger: no trigger %s", trigger->get_name().c_str());
        return;
    }
    trigger->set_target(cell(m, 0, 0));
    trigger->set_definer(cell(m, 1, 0));
    trigger->set_timing(cell(m, 2, 0));
    trigger->set_event(cell(m, 3, 0));
    trigger->set_for_each(strip(cell(m, 4, 0)));
    // The body as written (a BEGIN ... END block stays one), under the mode it was written in. The
    // catalogue's statement has its literals' escapes already read: the server's own text has it.
    trigger->set_body(strip(cell(m, 5, 0)));
    const std::string mode = cell(m, 6, 0);
    (*trigger->get_attributes())["SQL_MODE"] = mode;
    // The trigger that fires next for the same table, time and event: a replacement placed before
    // it keeps the firing order (the server's own text names no order, and a replaced trigger
    // otherwise fires last).
    const auto next = query("SELECT n.TRIGGER_NAME FROM information_schema.TRIGGERS t JOIN information_schema.TRIGGERS n "
                            "ON n.TRIGGER_SCHEMA = t.TRIGGER_SCHEMA AND n.EVENT_OBJECT_TABLE = t.EVENT_OBJECT_TABLE "
                            "AND n.ACTION_TIMING = t.ACTION_TIMING AND n.EVENT_MANIPULATION = t.EVENT_MANIPULATION "
                            "AND n.ACTION_ORDER = t.ACTION_ORDER + 1 WHERE t.TRIGGER_SCHEMA = " +
                            literal(trigger->get_schema()) + " AND t.TRIGGER_NAME = " + literal(trigger->get_name()) + ";");
    if (next->get_n_items() == 1) (*trigger->get_attributes())["PRECEDES"] = cell(*next, 0, 0);
    const auto source = query("SHOW CREATE TRIGGER " + Sql::quote_name(trigger->get_schema(), trigger->get_name()) + ";");
    if (source->get_n_items() == 1) {
        const std::string statement = cell(*source, 2, 0);
        if (const auto tail = AdapterText::trigger_tail(statement, mode)) {
            trigger->set_body(tail->body);
            trigger->set_order(tail->order);
            trigger->set_trigger(tail->other);
        }
        // The statement as it was typed, and when: a copy that must be the same trigger repeats it,
        // and in the same order among the triggers whose text names another (FOLLOWS, PRECEDES).
        (*trigger->get_attributes())["CREATE"] = statement;
        (*trigger->get_attributes())["CREATED"] = cell(*source, 6, 0);
    }
    trigger->set_filled(true);
}

// ---------------------------------------------------------------------------------------------
// Routines and events

void MariaDBAdapter::fill_meta_function(const std::shared_ptr<MetaFunction>& function) {
    if (!present(function.get(), "fill_meta_function", "function") || function->is_filled()) return;
    const std::string schema = literal(function->get_schema());
    const std::string name = literal(function->get_name());
    // A function and a procedure may share a name: the object's own kind picks the row.
    const auto model = query("SELECT ROUTINE_TYPE, DATA_TYPE, DTD_IDENTIFIER, ROUTINE_BODY, IS_DETERMINISTIC, "
                             "SQL_DATA_ACCESS, SECURITY_TYPE, DEFINER, ROUTINE_COMMENT, ROUTINE_DEFINITION, SQL_MODE FROM "
                             "`information_schema`.`ROUTINES` WHERE ROUTINE_SCHEMA = " +
                             schema + " AND ROUTINE_NAME = " + name + " ORDER BY ROUTINE_TYPE;");
    const TableModel& m = *model;
    if (m.get_n_items() == 0) {
        g_critical("fill_meta_function: no routine %s", function->get_name().c_str());
        return;
    }
    int row = 0;
    for (int r = 0; r < static_cast<int>(m.get_n_items()); ++r)
        if ((cell(m, 0, r) == "FUNCTION") == function->get_is_function()) row = r;
    const std::string type = cell(m, 0, row);
    function->set_is_function(type == "FUNCTION");
    function->set_return_type(cell(m, 2, row));
    auto& attributes = *function->get_attributes();
    attributes["LANGUAGE"] = cell(m, 3, row);
    attributes["DETERMINISTIC"] = cell(m, 4, row);
    attributes["DATA_ACCESS"] = cell(m, 5, row);
    attributes["SQL SECURITY"] = cell(m, 6, row);
    attributes["DEFINER"] = cell(m, 7, row);
    attributes["COMMENT"] = cell(m, 8, row);
    // The body as written (a BEGIN ... END block stays one), under the mode it was written in.
    function->set_body(strip(cell(m, 9, row)));
    attributes["SQL_MODE"] = cell(m, 10, row);

    // The parameter list as it was written, which the server prints back verbatim; the catalogue's
    // parameters below are the fallback for an account that may not see the routine's text.
    const auto source = query(std::string("SHOW CREATE ") + (function->get_is_function() ? "FUNCTION " : "PROCEDURE ") +
                              Sql::quote_name(function->get_schema(), function->get_name()) + ";");
    if (source->get_n_items() == 1 && !is_null(*source, 2, 0)) {
        const std::string text = cell(*source, 2, 0);
        // The catalogue's definition has its literals' escapes already read; the body as written
        // stands at the end of the server's own text.
        if (const auto body = AdapterText::routine_source_body(text, attributes["SQL_MODE"])) function->set_body(*body);
        const auto list = AdapterText::parameter_list(text);
        if (list) {
            attributes["PARAMETER LIST"] = *list;
            for (const auto& parameter : split_list(*list)) function->get_parameters()->push_back(parameter);
            function->set_filled(true);
            return;
        }
    }
    // A function's return value is the parameter without a name.
    const auto parameters = query("SELECT PARAMETER_MODE, PARAMETER_NAME, DATA_TYPE, DTD_IDENTIFIER FROM "
                                  "`information_schema`.`PARAMETERS` WHERE SPECIFIC_SCHEMA = " +
                                  schema + " AND SPECIFIC_NAME = " + name + " AND ROUTINE_TYPE = " + literal(type) +
                                  " AND PARAMETER_NAME != '' ORDER BY ORDINAL_POSITION ASC;");
    const TableModel& p = *parameters;
    for (int r = 0; r < static_cast<int>(p.get_n_items()); ++r) {
        const std::string mode = cell(p, 0, r);
        // Quoted: a parameter may be named `my param` or `select`.
        function->get_parameters()->push_back((mode.empty() ? "" : mode + " ") + Sql::quote_identifier(cell(p, 1, r)) +
                                              " " + cell(p, 3, r));
    }
    function->set_filled(true);
}

void MariaDBAdapter::fill_meta_event(const std::shared_ptr<MetaEvent>& event) {
    if (!present(event.get(), "fill_meta_event", "event")) return;
    const auto model = query("SELECT DEFINER, EVENT_DEFINITION, EVENT_TYPE, EXECUTE_AT, INTERVAL_VALUE, "
                             "INTERVAL_FIELD, STARTS, ENDS, STATUS, ON_COMPLETION, EVENT_COMMENT, SQL_MODE, TIME_ZONE FROM "
                             "`information_schema`.`EVENTS` WHERE EVENT_SCHEMA = " +
                             literal(event->get_schema()) + " AND EVENT_NAME = " + literal(event->get_name()) + ";");
    const TableModel& m = *model;
    if (m.get_n_items() == 0) {
        g_critical("fill_meta_event: no event %s", event->get_name().c_str());
        return;
    }
    event->set_definer(cell(m, 0, 0));
    event->set_body(cell(m, 1, 0));
    event->set_kind(cell(m, 2, 0));
    std::string schedule;
    if (is_null(m, 3, 0)) {
        schedule = "EVERY " + interval_value(cell(m, 4, 0)) + " " + cell(m, 5, 0);
        if (!is_null(m, 6, 0)) schedule += " STARTS " + Sql::quote_string(cell(m, 6, 0));
        if (!is_null(m, 7, 0)) schedule += " ENDS " + Sql::quote_string(cell(m, 7, 0));
    } else {
        schedule = "AT " + Sql::quote_string(cell(m, 3, 0));
    }
    event->set_schedule(schedule);
    event->set_state(cell(m, 8, 0));
    event->set_completion(cell(m, 9, 0));
    event->set_comment(cell(m, 10, 0));
    // The schedule's times are in the event's own zone, the body reads as under its own mode.
    auto& attributes = *event->get_attributes();
    attributes["SQL_MODE"] = cell(m, 11, 0);
    attributes["TIME_ZONE"] = cell(m, 12, 0);
    // The body as written: the catalogue's has its literals' escapes already read.
    const auto source = query("SHOW CREATE EVENT " + Sql::quote_name(event->get_schema(), event->get_name()) + ";");
    if (source->get_n_items() == 1)
        if (const auto body = AdapterText::event_source_body(cell(*source, 3, 0), attributes["SQL_MODE"]))
            event->set_body(*body);
}

} // namespace Tavrin::Verdane::Supports::Database::MariaDB
