#pragma once

#include <functional>

typedef struct _GtkWidget GtkWidget;

namespace Tavrin::Helpers {

// Runs `work` once, in a main-loop turn of its own just after the first frame drawn since `widget` was
// realized: what is not in that frame's picture (a page below the fold, a picture not shown at start)
// can wait for it. Nothing runs once the widget is gone.
void after_first_frame(GtkWidget* widget, std::function<void()> work);

} // namespace Tavrin::Helpers
