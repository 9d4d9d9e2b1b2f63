#pragma once

#include <string>

typedef struct _PangoContext PangoContext;

namespace Tavrin::Widgets::PageWarmUp {

// The first preference page a process shows (a designer's, an account editor's, an assistant's)
// pays a one-off set-up: the classes of libadwaita's rows and of the entries, combo boxes, spin
// buttons and switches they hold, the builder's look-up of their types, their styles. make_page()
// pays it on a page holding a row of each kind, made in a window never shown, measured, dropped.
void make_page();

// The first text a process draws in a font (a size, a weight) loads each of its glyphs. Draws
// `text`, then the same in bold, in `context` once, on a surface that holds it all: glyphs
// outside it are measured but never rendered.
void draw_text(PangoContext* context, const std::string& text);

// The interface font's glyphs for printable ASCII text, regular and bold (group titles), as the
// toolkit draws labels.
void draw_interface_glyphs();

} // namespace Tavrin::Widgets::PageWarmUp
