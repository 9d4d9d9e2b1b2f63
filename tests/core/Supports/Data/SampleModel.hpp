/*
 * Builds an in-memory table for tests from columns that carry a name, a type and their cells as
 * text. The columns are added to the model first. Then the cells are regrouped from columns into
 * rows, and each row is pushed together with the list of types.
 */
#pragma once

// A table model of typed columns filled from server text, as a result would hold it.

#include "Providers/Contract/ColumnModel.hpp"
#include "Providers/Contract/TableModel.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tavrin::TestSupport {

using SampleCell = std::optional<std::string>; // none: NULL
struct SampleColumn {
    std::string name;
    Providers::Contract::DataType type;
    std::vector<SampleCell> cells;
};

inline std::shared_ptr<Providers::Contract::TableModel> sample_model(const std::vector<SampleColumn>& columns) {
    auto model = Providers::Contract::TableModel::create();
    std::vector<Providers::Contract::DataType> types;
    for (const auto& column : columns) {
        model->get_columns().push_back(Providers::Contract::ColumnModel::create_full(column.name, column.type));
        types.push_back(column.type);
    }
    // The first column sets the number of rows, so every other column needs at least as many
    // cells.
    for (std::size_t r = 0; r < (columns.empty() ? 0 : columns.front().cells.size()); ++r) {
        std::vector<std::optional<std::string_view>> fields;
        for (const auto& column : columns)
            fields.push_back(column.cells[r] ? std::optional<std::string_view>(*column.cells[r]) : std::nullopt);
        model->push_fields(types.data(), fields.data(), fields.size());
    }
    return model;
}

} // namespace Tavrin::TestSupport
