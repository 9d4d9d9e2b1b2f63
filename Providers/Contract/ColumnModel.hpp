#pragma once

#include "Providers/Contract/DataType.hpp"
#include "Providers/Contract/PropertyObject.hpp"

#include <memory>
#include <optional>
#include <string>

namespace Tavrin::Providers::Contract {

// One column of a result: its name as the server reports it, an optional display title and the
// type of its values.
class ColumnModel : public Tavrin::PropertyObject {
public:
    ColumnModel() = default;
    ColumnModel(std::string name, DataType type) : name_(std::move(name)), data_type_(type) {}

    static std::shared_ptr<ColumnModel> create() { return std::make_shared<ColumnModel>(); }
    static std::shared_ptr<ColumnModel> create_full(std::string name, DataType type) {
        return std::make_shared<ColumnModel>(std::move(name), type);
    }
    static std::shared_ptr<ColumnModel> create_with_type(DataType type) {
        return std::make_shared<ColumnModel>(std::string(), type);
    }

    const std::string& get_name() const { return name_; }
    void set_name(const std::string& v) { update(name_, v, "name"); }
    // Unset until someone gives the column a title; the driver leaves it unset.
    const std::optional<std::string>& get_title() const { return title_; }
    void set_title(const std::optional<std::string>& v) { update(title_, v, "title"); }
    DataType get_data_type() const { return data_type_; }
    void set_data_type(DataType v) { update(data_type_, v, "data-type"); }

    const PropertyTable& property_table() const override;

private:
    std::string name_;
    std::optional<std::string> title_;
    DataType data_type_ = DataType::Unknown;
};

using ColumnModelPtr = std::shared_ptr<ColumnModel>;

} // namespace Tavrin::Providers::Contract
