#pragma once

// Moving metadata read from one schema so that the DDL built from it acts on another, and building
// an object's DDL under the sql_mode (and time zone) it was made in. Shared by the jobs that make
// objects of one schema in another.

#include "core/Foundation/Sql/Lexer.hpp"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tavrin::Verdane::MetaModel { class MetaSchema; class MetaView; }
namespace Tavrin::Verdane::Contracts::Database { class IBuildable; class IConnection; }

namespace Tavrin::Verdane::Transform {

// Everything of a schema moves under a new name, references to itself included (the names are
// taken by value: `from` is often the schema's own name, which this changes).
void move_schema(MetaModel::MetaSchema& schema, const std::string from, const std::string to);

// A view's body as the server prints it names its tables with their schema: read from the source,
// it names the source. Each schema part naming `from` (before a name of `objects`, or the first of
// three parts) names `to` instead; an empty `to` leaves the schema part out. Literals and comments
// stay as they are; with `ansi_quotes` a "name" is a name too.
std::string requalify(const std::string& body, const std::string& from, const std::string& to,
                      const std::set<std::string>& objects, const Foundation::Sql::LexerOptions& lexing,
                      bool ansi_quotes = false);

// The names of the schema's tables, views and routines: a schema part naming the schema before one
// of them refers to the schema itself.
std::set<std::string> own_names(const MetaModel::MetaSchema& schema);

// The triggers of the schema's tables as `requalify` moves them from `from` to `to`: their bodies
// and their statements as typed (attribute "CREATE", which names the trigger and its table with
// the schema when it was typed so), each read under the trigger's own sql_mode. `objects` are the
// names `own_names` gives; the triggers' own names are added.
void requalify_triggers(MetaModel::MetaSchema& schema, const std::string& from, const std::string& to,
                        std::set<std::string> objects);

// `build`'s text between statements that set and restore the target session's sql_mode (and time
// zone) to the ones an object was made under (its "SQL_MODE" and "TIME_ZONE" attributes), its
// literals written for that mode.
std::string under_own_mode(Contracts::Database::IConnection& target, const std::map<std::string, std::string>& attributes,
                           const std::function<std::string(Contracts::Database::IBuildable&)>& build);

// Views in an order where each comes after the views of the list it reads from (found by their
// quoted names in its stored query: a name that only looks like one costs nothing but order).
std::vector<std::shared_ptr<MetaModel::MetaView>> order_views(const std::vector<std::shared_ptr<MetaModel::MetaView>>& views);

} // namespace Tavrin::Verdane::Transform
