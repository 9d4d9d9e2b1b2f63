#pragma once

// "diagram.import": the import window, whose chosen tables and views are placed on the diagram of
// the model tab that was in front when OK was pressed, if that tab is still open once they have
// been read.

#include <functional>

namespace Tavrin::Contracts::Ide { class IApplication; }

namespace Tavrin::Model {

class Diagram;

// The window lists the saved connections of `application`. `diagram_in_front` answers, when OK is
// pressed, the diagram of the model tab in front (null for none: nothing is placed then).
void open_import(const Contracts::Ide::IApplication& application, std::function<Diagram*()> diagram_in_front);

} // namespace Tavrin::Model
