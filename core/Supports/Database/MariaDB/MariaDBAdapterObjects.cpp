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
std::vector<Lex::Token> code_tokens(std::string_view text) {
    std::vector<Lex::Token> tokens;
    for (const auto& token : Lex::Lexer::tokenize(text))
        if (is_code(token)) tokens.push_back(token);
    return tokens;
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
                             "ACTION_ORIENTATION, ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE "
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
    trigger->set_body(AdapterText::block_body(cell(m, 5, 0)));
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
                             "SQL_DATA_ACCESS, SECURITY_TYPE, DEFINER, ROUTINE_COMMENT, ROUTINE_DEFINITION FROM "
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
    function->set_body(AdapterText::block_body(cell(m, 9, row)));

    // A function's return value is the parameter without a name.
    const auto parameters = query("SELECT PARAMETER_MODE, PARAMETER_NAME, DATA_TYPE, DTD_IDENTIFIER FROM "
                                  "`information_schema`.`PARAMETERS` WHERE SPECIFIC_SCHEMA = " +
                                  schema + " AND SPECIFIC_NAME = " + name + " AND ROUTINE_TYPE = " + literal(type) +
                                  " AND PARAMETER_NAME != '' ORDER BY ORDINAL_POSITION ASC;");
    const TableModel& p = *parameters;
    for (int r = 0; r < static_cast<int>(p.get_n_items()); ++r) {
        const std::string mode = cell(p, 0, r);
        function->get_parameters()->push_back((mode.empty() ? "" : mode + " ") + cell(p, 1, r) + " " + cell(p, 3, r));
    }
    function->set_filled(true);
}

void MariaDBAdapter::fill_meta_event(const std::shared_ptr<MetaEvent>& event) {
    if (!present(event.get(), "fill_meta_event", "event")) return;
    const auto model = query("SELECT DEFINER, EVENT_DEFINITION, EVENT_TYPE, EXECUTE_AT, INTERVAL_VALUE, "
                             "INTERVAL_FIELD, STARTS, ENDS, STATUS, ON_COMPLETION, EVENT_COMMENT FROM "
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
}

} // namespace Tavrin::Verdane::Supports::Database::MariaDB
