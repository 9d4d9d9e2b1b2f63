#pragma once

#include "application/Actions/ActionsBase.hpp"

namespace Tavrin::Objects { class FunctionView; }

namespace Tavrin::Actions {

// "routine": the function or procedure designer in front runs its body (execute), runs the saved
// routine with the parameters' test values (debug; refused with a message while the routine is
// new or edited since its save), formats its body (beautify, minify), saves (asking a new
// routine's name first) and shows or hides its output. With another worksheet in front they do
// nothing.
class RoutineActions : public ActionsBase {
public:
    RoutineActions();
    Objects::FunctionView* get_target() const;
};

} // namespace Tavrin::Actions
