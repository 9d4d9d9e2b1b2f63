#pragma once

#include "application/Actions/ActionsBase.hpp"

namespace Tavrin::Actions {

// "snippet": new, edit and delete in the snippet pane of the workspace in the selected tab. A new
// snippet joins the list only when its editor is applied.
class SnippetActions : public ActionsBase {
public:
    SnippetActions();
};

} // namespace Tavrin::Actions
