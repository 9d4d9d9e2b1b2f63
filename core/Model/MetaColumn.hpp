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
    // The same copy as the property table's, made member by member: a wide table's columns are
    // copied for every preview and save of its designer.
    std::shared_ptr<MetaObject> clone() const override;
    // Whether `other` holds the same values in the column's own properties, its place among them
    // only `with_ordinal` (the common properties are same_values' business).
    bool same_own_values(const MetaColumn& other, bool with_ordinal) const {
        return values_ == other.values_ && (!with_ordinal || ordinal_ == other.ordinal_);
    }

    // Position in the table, counting from 1 as the server does; 16 bits wide.
    std::uint16_t get_ordinal() const { return ordinal_; }
    void set_ordinal(std::uint16_t v) { update(ordinal_, v, "ordinal"); }
    const std::string& get_alias() const { return values_.alias; }
    void set_alias(const std::string& v) { update(values_.alias, v, "alias"); }
    // Name of the column this one follows; "" for the first.
    const std::string& get_after() const { return values_.after; }
    void set_after(const std::string& v) { update(values_.after, v, "after"); }
    const std::string& get_raw_type() const { return values_.raw_type; }
    void set_raw_type(const std::string& v) { update(values_.raw_type, v, "raw-type"); }
    DataType get_data_type() const { return values_.data_type; }
    void set_data_type(DataType v) { update(values_.data_type, v, "data-type"); }
    // Declared length; the precision of DECIMAL, DOUBLE, FLOAT, NUMERIC and REAL.
    std::uint64_t get_length() const { return values_.length; }
    void set_length(std::uint64_t v) { update(values_.length, v, "length"); }
    // Numeric scale, or fractional-seconds precision of a temporal type.
    std::uint8_t get_scale() const { return values_.scale; }
    void set_scale(std::uint8_t v) { update(values_.scale, v, "scale"); }
    std::uint8_t get_dimension() const { return values_.dimension; }
    void set_dimension(std::uint8_t v) { update(values_.dimension, v, "dimension"); }
    bool get_is_unsigned() const { return values_.is_unsigned; }
    void set_is_unsigned(bool v) { update(values_.is_unsigned, v, "is-unsigned"); }
    bool get_auto_increment() const { return values_.auto_increment; }
    void set_auto_increment(bool v) { update(values_.auto_increment, v, "auto-increment"); }
    std::uint64_t get_auto_increment_seed() const { return values_.auto_increment_seed; }
    void set_auto_increment_seed(std::uint64_t v) { update(values_.auto_increment_seed, v, "auto-increment-seed"); }
    const std::string& get_identity() const { return values_.identity; }
    void set_identity(const std::string& v) { update(values_.identity, v, "identity"); }
    const std::string& get_default_value() const { return values_.default_value; }
    void set_default_value(const std::string& v) { update(values_.default_value, v, "default-value"); }
    // Storage keyword of a generated column ("VIRTUAL", "PERSISTENT", ...).
    const std::string& get_virtual_type() const { return values_.virtual_type; }
    void set_virtual_type(const std::string& v) { update(values_.virtual_type, v, "virtual-type"); }
    const std::string& get_expression() const { return values_.expression; }
    void set_expression(const std::string& v) { update(values_.expression, v, "expression"); }
    bool get_not_null() const { return values_.not_null; }
    void set_not_null(bool v) { update(values_.not_null, v, "not-null"); }
    // Selection mark of the column's row in an entity box of the diagram.
    bool get_is_selected() const { return values_.is_selected; }
    void set_is_selected(bool v) { update(values_.is_selected, v, "is-selected"); }
    bool get_is_virtual() const { return values_.is_virtual; }
    void set_is_virtual(bool v) { update(values_.is_virtual, v, "is-virtual"); }
    bool get_is_primary_key() const { return values_.is_primary_key; }
    void set_is_primary_key(bool v) { update(values_.is_primary_key, v, "is-primary-key"); }
    std::uint8_t get_primary_ordinal() const { return values_.primary_ordinal; }
    void set_primary_ordinal(std::uint8_t v) { update(values_.primary_ordinal, v, "primary-ordinal"); }
    std::uint64_t get_primary_length() const { return values_.primary_length; }
    void set_primary_length(std::uint64_t v) { update(values_.primary_length, v, "primary-length"); }
    const std::string& get_conflict() const { return values_.conflict; }
    void set_conflict(const std::string& v) { update(values_.conflict, v, "conflict"); }
    const std::string& get_charset() const { return values_.charset; }
    void set_charset(const std::string& v) { update(values_.charset, v, "charset"); }
    const std::string& get_collation() const { return values_.collation; }
    void set_collation(const std::string& v) { update(values_.collation, v, "collation"); }
    // The value list of ENUM and SET, as the text between the type's parentheses.
    const std::string& get_enum_values() const { return values_.enum_values; }
    void set_enum_values(const std::string& v) { update(values_.enum_values, v, "enum-values"); }
    bool get_is_binary() const { return values_.is_binary; }
    void set_is_binary(bool v) { update(values_.is_binary, v, "is-binary"); }
    bool get_is_fill_zero() const { return values_.is_fill_zero; }
    void set_is_fill_zero(bool v) { update(values_.is_fill_zero, v, "is-fill-zero"); }
    bool get_update_timestamp() const { return values_.update_timestamp; }
    void set_update_timestamp(bool v) { update(values_.update_timestamp, v, "update-timestamp"); }
    bool get_is_generated_always() const { return values_.is_generated_always; }
    void set_is_generated_always(bool v) { update(values_.is_generated_always, v, "is-generated-always"); }

protected:
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<MetaColumn>(); }

private:
    std::uint16_t ordinal_ = 0;
    // Every property of a column's own but its place, copied and compared as one (clone, same_values).
    struct Values {
        std::string alias;
        std::string after;
        std::string raw_type;
        DataType data_type = DataType::Unknown;
        std::uint64_t length = 0;
        std::uint8_t scale = 0;
        std::uint8_t dimension = 0;
        bool is_unsigned = false;
        bool auto_increment = false;
        std::uint64_t auto_increment_seed = 0;
        std::string identity;
        std::string default_value;
        std::string virtual_type;
        std::string expression;
        bool not_null = false;
        bool is_selected = false;
        bool is_virtual = false;
        bool is_primary_key = false;
        std::uint8_t primary_ordinal = 0;
        std::uint64_t primary_length = 0;
        std::string conflict;
        std::string charset;
        std::string collation;
        std::string enum_values;
        bool is_binary = false;
        bool is_fill_zero = false;
        bool update_timestamp = false;
        bool is_generated_always = false;
        bool operator==(const Values&) const = default;
    };
    Values values_;
};

} // namespace Tavrin::Verdane::MetaModel
