#pragma once

#include "application/Actions/ActionsBase.hpp"

namespace Tavrin::Objects { class QueryView; }

namespace Tavrin::Actions {

// "query": the commands of the query worksheet in front of the main window (its toolbar, its
// explain menus and its editor's context menu). With another worksheet in front they do nothing;
// "explain" and "transform" still keep their parameter as their state.
class QueryActions : public ActionsBase {
public:
    QueryActions();

    // The query worksheet in front, or null.
    Objects::QueryView* get_target() const;

private:
    void keep_state(const char* name, const std::string& value);
};

} // namespace Tavrin::Actions
