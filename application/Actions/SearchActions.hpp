#pragma once

#include "application/Actions/ActionsBase.hpp"
#include "services/IntelliSense/MemberDetail.hpp"

#include <string>

namespace Tavrin::Verdane::Contracts::Database { class IStatement; }

namespace Tavrin::Actions {

// "search": open, edit, query and source of the hit selected in the search worksheet in front.
// Edit opens the hit's designer and is on only while the hit has one.
class SearchActions : public ActionsBase {
public:
    SearchActions();

    // The SELECT "search.query" puts into its new page for the hit: every column of a table or
    // view, the one column of a column hit (its name quoted), "<NAME>" in a database or schema;
    // empty for other hits.
    static std::string query_text(const Verdane::Contracts::Database::IStatement& statement,
                                  const IntelliSense::MemberDetail& hit, int limit);
};

} // namespace Tavrin::Actions
