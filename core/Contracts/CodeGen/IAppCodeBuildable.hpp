#pragma once

// Reserved shape of a generator of application code from a table's metadata. Nothing implements
// it yet; an implementation overrides build_app_code.

#include <memory>
#include <optional>
#include <string>

namespace Tavrin::Verdane::MetaModel {
class MetaTable;
}

namespace Tavrin::Verdane::Contracts::CodeGen {

class IAppCodeBuildable {
public:
    virtual ~IAppCodeBuildable() = default;

    // The generated code; nothing when the class generates none.
    virtual std::optional<std::string> build_app_code(const std::shared_ptr<MetaModel::MetaTable>& table) {
        (void)table;
        return std::nullopt;
    }
};

// Dispatches to the object's implementation; called on nothing it logs a critical message and
// returns nothing.
std::optional<std::string> build_app_code(const std::shared_ptr<IAppCodeBuildable>& self,
                                          const std::shared_ptr<MetaModel::MetaTable>& table);

} // namespace Tavrin::Verdane::Contracts::CodeGen
