#pragma once

#include <cstddef>

namespace Tavrin::Helpers {

// GTK 4.8's list and column views make the widgets of every row they are given, up to some two
// hundred past the first one shown, in the same turn. Rows beyond this many make no widgets when they
// join or leave a view, so a list fed a slice a frame can take the rest at once past it.
inline constexpr std::size_t rows_built_at_once = 225;

} // namespace Tavrin::Helpers
