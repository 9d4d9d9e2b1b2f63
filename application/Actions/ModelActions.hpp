#pragma once

#include "application/Actions/ActionsBase.hpp"

namespace Tavrin::Actions {

// "canvas": creating nodes, the clipboard, selection, alignment and stacking on the model
// worksheet in front of the window; with any other worksheet in front they do nothing.
class CanvasActions : public ActionsBase {
public:
    CanvasActions();
};

// "diagram": the file commands of the model worksheet in front (open, save, save as, export).
// Import, generate and synchronize have no target in the program yet: they are there and off.
class DiagramActions : public ActionsBase {
public:
    DiagramActions();
};

} // namespace Tavrin::Actions
