#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Tavrin::Verdane::Contracts::Data {

// Progress of an export: the number of rows (0 when it is not known in advance), the 1-based
// number of the row just written and its text.
using ExtractCallback = std::function<void(std::uint32_t total, std::uint32_t row, const std::string& text)>;

} // namespace Tavrin::Verdane::Contracts::Data
