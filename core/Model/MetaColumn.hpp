#pragma once

#include "Providers/Contract/DataType.hpp"
#include "core/Model/MetaObject.hpp"

#include <cstdint>

namespace Tavrin::Verdane::MetaModel {

using Tavrin::Providers::Contract::DataType;

// One column of a table, or one result column of a view.
class MetaColumn : public MetaObject {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaColumn";

    MetaColumn() = default;
    MetaColumn(const std::string& name, DataType data_type);

    const PropertyTable& property_table() const override;
    std::string_view type_name() const override { return type_name_v; }
    DBObject character() const override { return DBObject::Column; }

    // Position in the table, counting from 1 as the server does; 16 bits wide.
    std::uint16_t get_ordinal() const { return ordinal_; }
    void set_ordinal(std::uint16_t v) { update(ordinal_, v, "ordinal"); }
    const std::string& get_alias() const { return alias_; }
    void set_alias(const std::string& v) { update(alias_, v, "alias"); }
    // Name of the column this one follows; "" for the first.
    const std::string& get_after() const { return after_; }
    void set_after(const std::string& v) { update(after_, v, "after"); }
    const std::string& get_raw_type() const { return raw_type_; }
    void set_raw_type(const std::string& v) { update(raw_type_, v, "raw-type"); }
    DataType get_data_type() const { return data_type_; }
    void set_data_type(DataType v) { update(data_type_, v, "data-type"); }
    // Declared length; the precision of DECIMAL, DOUBLE, FLOAT, NUMERIC and REAL.
    std::uint64_t get_length() const { return length_; }
    void set_length(std::uint64_t v) { update(length_, v, "length"); }
    // Numeric scale, or fractional-seconds precision of a temporal type.
    std::uint8_t get_scale() const { return scale_; }
    void set_scale(std::uint8_t v) { update(scale_, v, "scale"); }
    std::uint8_t get_dimension() const { return dimension_; }
    void set_dimension(std::uint8_t v) { update(dimension_, v, "dimension"); }
    bool get_is_unsigned() const { return is_unsigned_; }
    void set_is_unsigned(bool v) { update(is_unsigned_, v, "is-unsigned"); }
    bool get_auto_increment() const { return auto_increment_; }
    void set_auto_increment(bool v) { update(auto_increment_, v, "auto-increment"); }
    std::uint64_t get_auto_increment_seed() const { return auto_increment_seed_; }
    void set_auto_increment_seed(std::uint64_t v) { update(auto_increment_seed_, v, "auto-increment-seed"); }
    const std::string& get_identity() const { return identity_; }
    void set_identity(const std::string& v) { update(identity_, v, "identity"); }
    const std::string& get_default_value() const { return default_value_; }
    void set_default_value(const std::string& v) { update(default_value_, v, "default-value"); }
    // Storage keyword of a generated column ("VIRTUAL", "PERSISTENT", ...).
    const std::string& get_virtual_type() const { return virtual_type_; }
    void set_virtual_type(const std::string& v) { update(virtual_type_, v, "virtual-type"); }
    const std::string& get_expression() const { return expression_; }
    void set_expression(const std::string& v) { update(expression_, v, "expression"); }
    bool get_not_null() const { return not_null_; }
    void set_not_null(bool v) { update(not_null_, v, "not-null"); }
    // Selection mark of the column's row in an entity box of the diagram.
    bool get_is_selected() const { return is_selected_; }
    void set_is_selected(bool v) { update(is_selected_, v, "is-selected"); }
    bool get_is_virtual() const { return is_virtual_; }
    void set_is_virtual(bool v) { update(is_virtual_, v, "is-virtual"); }
    bool get_is_primary_key() const { return is_primary_key_; }
    void set_is_primary_key(bool v) { update(is_primary_key_, v, "is-primary-key"); }
    std::uint8_t get_primary_ordinal() const { return primary_ordinal_; }
    void set_primary_ordinal(std::uint8_t v) { update(primary_ordinal_, v, "primary-ordinal"); }
    std::uint64_t get_primary_length() const { return primary_length_; }
    void set_primary_length(std::uint64_t v) { update(primary_length_, v, "primary-length"); }
    const std::string& get_conflict() const { return conflict_; }
    void set_conflict(const std::string& v) { update(conflict_, v, "conflict"); }
    const std::string& get_charset() const { return charset_; }
    void set_charset(const std::string& v) { update(charset_, v, "charset"); }
    const std::string& get_collation() const { return collation_; }
    void set_collation(const std::string& v) { update(collation_, v, "collation"); }
    // The value list of ENUM and SET, as the text between the type's parentheses.
    const std::string& get_enum_values() const { return enum_values_; }
    void set_enum_values(const std::string& v) { update(enum_values_, v, "enum-values"); }
    bool get_is_binary() const { return is_binary_; }
    void set_is_binary(bool v) { update(is_binary_, v, "is-binary"); }
    bool get_is_fill_zero() const { return is_fill_zero_; }
    void set_is_fill_zero(bool v) { update(is_fill_zero_, v, "is-fill-zero"); }
    bool get_update_timestamp() const { return update_timestamp_; }
    void set_update_timestamp(bool v) { update(update_timestamp_, v, "update-timestamp"); }
    bool get_is_generated_always() const { return is_generated_always_; }
    void set_is_generated_always(bool v) { update(is_generated_always_, v, "is-generated-always"); }

protected:
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<MetaColumn>(); }

private:
    std::uint16_t ordinal_ = 0;
    std::string alias_;
    std::string after_;
    std::string raw_type_;
    DataType data_type_ = DataType::Unknown;
    std::uint64_t length_ = 0;
    std::uint8_t scale_ = 0;
    std::uint8_t dimension_ = 0;
    bool is_unsigned_ = false;
    bool auto_increment_ = false;
    std::uint64_t auto_increment_seed_ = 0;
    std::string identity_;
    std::string default_value_;
    std::string virtual_type_;
    std::string expression_;
    bool not_null_ = false;
    bool is_selected_ = false;
    bool is_virtual_ = false;
    bool is_primary_key_ = false;
    std::uint8_t primary_ordinal_ = 0;
    std::uint64_t primary_length_ = 0;
    std::string conflict_;
    std::string charset_;
    std::string collation_;
    std::string enum_values_;
    bool is_binary_ = false;
    bool is_fill_zero_ = false;
    bool update_timestamp_ = false;
    bool is_generated_always_ = false;
};

} // namespace Tavrin::Verdane::MetaModel
