#pragma once

#include "Providers/Contract/DataType.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace Tavrin::Verdane::Contracts::Database { class IStatement; }

namespace Tavrin::Verdane::Transform {

// One cell as a literal for `statement`'s session, from the bytes the server sent (none: NULL).
// Binary, blob and spatial bytes go as they are, never through a text form.
void append_cell(std::string& out, const Contracts::Database::IStatement& statement,
                 Providers::Contract::DataType type, std::optional<std::string_view> bytes);

} // namespace Tavrin::Verdane::Transform
