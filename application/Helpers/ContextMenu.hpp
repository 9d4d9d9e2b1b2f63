#pragma once

typedef struct _GMenuModel GMenuModel;
typedef struct _GtkPopoverMenu GtkPopoverMenu;
typedef struct _GtkWidget GtkWidget;

namespace Tavrin::Helpers {

// A context menu for a list or column view: a popover of `model` (may be null) without an arrow,
// parented to `owner` and let go when `owner` is destroyed (views do not let go of children they
// did not add themselves). Owned by `owner`; do not use it once `owner` is destroyed.
GtkPopoverMenu* make_context_menu(GtkWidget* owner, GMenuModel* model);

// Shows `menu` pointing at (x, y) of its owner.
void popup_context_menu(GtkPopoverMenu* menu, double x, double y);

// Whether a key press asks for the context menu (Menu, or Shift+F10).
bool is_context_menu_key(unsigned keyval, unsigned modifiers);

// Where a context menu asked for from the keyboard points: the centre of the focused widget inside
// `view` (its row), in `view`'s coordinates; (0, 0) when the focus is elsewhere.
void focus_centre(GtkWidget* view, double& x, double& y);

} // namespace Tavrin::Helpers
