#pragma once

typedef struct _GtkWidget GtkWidget;

namespace Tavrin::Helpers {

// On X11 with GTK's software renderer, a frame that redraws a large part of the window goes
// through cairo's shared-memory images. cairo unmaps such a pool as soon as nothing in it is in
// use, so each large frame (a page switched to, an editor opened) maps a fresh one and faults in
// every page it draws on: tens of milliseconds a frame on some virtual machines. This keeps one
// image of the window's size alive with `window` (realized), so a pool stays mapped and the
// frames after the first draw on pages already in memory. It touches none of the image's pages.
// Called as soon as the window is presented, before the server has given its surface a size, it
// makes the image in the layout of the window's first frame, which is then drawn in that pool.
// Anywhere else (Wayland, a GL renderer) it does nothing.
void keep_paint_memory(GtkWidget* window);

} // namespace Tavrin::Helpers
