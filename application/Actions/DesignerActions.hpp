#pragma once

#include "application/Actions/ActionsBase.hpp"

namespace Tavrin::Objects {
class IndexView;
class TriggerView;
}

namespace Tavrin::Actions {

// "index": the index designer in front saves (asking a new index's name first) and edits its
// column list: move up, move down, append an empty entry, delete the selected ones. The list
// commands do not mark the designer. With another worksheet in front they do nothing.
class IndexActions : public ActionsBase {
public:
    IndexActions();
    Objects::IndexView* get_target() const;
};

// "trigger": the trigger designer in front saves (asking a new trigger's name first).
class TriggerActions : public ActionsBase {
public:
    TriggerActions();
    Objects::TriggerView* get_target() const;
};

} // namespace Tavrin::Actions
