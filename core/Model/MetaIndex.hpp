/*
 * Describes one index as plain texts, flags, a number and a column list, with no check of how they
 * combine. Scalar setters go through update() and the column setter through replace_collection(),
 * both given the name under which the property stands in the table. A default-made index is a
 * blank that a JSON read or a clone then fills.
 */
#pragma once

#include "core/Model/MetaObject.hpp"

#include <cstdint>

namespace Tavrin::Verdane::MetaModel {

// One index of a table. The DDL builders take the length of the texts, so none is ever unset.
class MetaIndex : public MetaObject {
public:
    // Key of this class in the registry and its "class" value in tagged JSON lists. If it changed,
    // elements stored under the old name would be skipped as unknown.
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaIndex";

    MetaIndex();
    MetaIndex(const std::string& database, const std::string& schema, const std::string& entity,
              const std::string& name);

    const PropertyTable& property_table() const override;
    std::string_view type_name() const override { return type_name_v; }
    DBObject character() const override { return DBObject::Index; }

    // Appends one column entry, written verbatim into the index's column list.
    void append(const std::string& column);

    // The indexed table.
    const std::string& get_entity() const { return entity_; }
    void set_entity(const std::string& v) { update(entity_, v, "entity"); }
    const std::string& get_class() const { return class_; }
    void set_class(const std::string& v) { update(class_, v, "class"); }
    // "BTREE", "HASH", ...
    const std::string& get_method() const { return method_; }
    void set_method(const std::string& v) { update(method_, v, "method"); }
    const std::string& get_parser() const { return parser_; }
    void set_parser(const std::string& v) { update(parser_, v, "parser"); }
    const std::string& get_algorithm() const { return algorithm_; }
    void set_algorithm(const std::string& v) { update(algorithm_, v, "algorithm"); }
    const std::string& get_lock() const { return lock_; }
    void set_lock(const std::string& v) { update(lock_, v, "lock"); }
    const std::string& get_where() const { return where_; }
    void set_where(const std::string& v) { update(where_, v, "where"); }
    const std::string& get_table_space() const { return table_space_; }
    void set_table_space(const std::string& v) { update(table_space_, v, "table-space"); }
    // Index options written after the column list.
    const std::string& get_with() const { return with_; }
    void set_with(const std::string& v) { update(with_, v, "with"); }
    const std::string& get_include() const { return include_; }
    void set_include(const std::string& v) { update(include_, v, "include"); }
    // The word written before INDEX ("UNIQUE", ...); "" for a plain index.
    const std::string& get_kind() const { return kind_; }
    void set_kind(const std::string& v) { update(kind_, v, "kind"); }
    bool get_is_concurrent() const { return is_concurrent_; }
    void set_is_concurrent(bool v) { update(is_concurrent_, v, "is-concurrent"); }
    bool get_is_only() const { return is_only_; }
    void set_is_only(bool v) { update(is_only_, v, "is-only"); }
    bool get_is_visible() const { return is_visible_; }
    void set_is_visible(bool v) { update(is_visible_, v, "is-visible"); }
    bool get_is_clustered() const { return is_clustered_; }
    void set_is_clustered(bool v) { update(is_clustered_, v, "is-clustered"); }
    std::uint64_t get_key_block_size() const { return key_block_size_; }
    void set_key_block_size(std::uint64_t v) { update(key_block_size_, v, "key-block-size"); }
    const StringListPtr& get_columns() const { return columns_; }
    // Takes the given list without copying, so a caller that keeps its pointer can still change
    // the index's columns. Null becomes a new empty list, and each call notifies, even with the
    // list already held.
    void set_columns(StringListPtr v) { replace_collection(columns_, std::move(v), "columns"); }

protected:
    // Lets clone() start from a MetaIndex rather than a plain MetaObject; the properties are
    // copied in afterwards.
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<MetaIndex>(); }

private:
    std::string entity_;
    std::string class_;
    std::string method_;
    std::string parser_;
    std::string algorithm_;
    std::string lock_;
    std::string where_;
    std::string table_space_;
    std::string with_;
    std::string include_;
    std::string kind_;
    bool is_concurrent_ = false;
    bool is_only_ = false;
    // False until set, like the other flags: reading JSON without "is-visible" into a new index
    // leaves it false.
    bool is_visible_ = false;
    bool is_clustered_ = false;
    // A zero is still written to JSON, since only empty values are left out, not zeros or "".
    std::uint64_t key_block_size_ = 0;
    StringListPtr columns_;
};

} // namespace Tavrin::Verdane::MetaModel
