#pragma once

// JSON text of a tree, byte for byte what `dump(indent, ' ', false, error_handler_t::replace)`
// prints, written straight into a string: a model document of tens of megabytes is printed
// several times faster than through the library's output adapter.

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace Tavrin::Verdane::Helpers {

// Appends `value` to `out`. A negative `indent` prints compactly; otherwise members and elements
// go on lines of their own, indented by `indent` spaces a level, the value itself being at
// `current_indent`. Texts that are no valid UTF-8 get replacement characters.
void append_json(std::string& out, const nlohmann::ordered_json& value, int indent = -1, unsigned current_indent = 0);

} // namespace Tavrin::Verdane::Helpers
