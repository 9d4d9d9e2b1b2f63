#pragma once

#include "application/Actions/ActionsBase.hpp"

namespace Tavrin::Actions {

// "tools": the data tools of the workspace in the selected tab (the workspace toolbar and the
// tools worksheet's tiles). The transfer and the two synchronizations are not part of the program
// yet: their actions exist and are off.
class ToolActions : public ActionsBase {
public:
    ToolActions();
};

// "history": the level filter of the log history worksheet in front.
class HistoryActions : public ActionsBase {
public:
    HistoryActions();
};

} // namespace Tavrin::Actions
