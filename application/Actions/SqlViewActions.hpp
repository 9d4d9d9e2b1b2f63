#pragma once

#include "application/Actions/ActionsBase.hpp"

namespace Tavrin::Objects { class StandardView; }

namespace Tavrin::Actions {

// "sqlview": the SQL view designer in front previews the data of its definition, takes a
// statement from the SQL builder at the definition's cursor (Execute also previews it), lays the
// definition out (beautify, minify), saves (asking a new view's name first) and shows or hides
// its output. With another worksheet in front they do nothing.
class SqlViewActions : public ActionsBase {
public:
    SqlViewActions();
    Objects::StandardView* get_target() const;
};

} // namespace Tavrin::Actions
