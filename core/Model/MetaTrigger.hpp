/*
 * Holds one trigger as a set of text fields and two flags over the common MetaObject data. The
 * fields are independent: setters pass a single value and its property name to the inherited
 * update and do not check it against the other fields. The names given there are the ones
 * property_table lists, so a rename has to be made in both places.
 */
#pragma once

#include "core/Model/MetaObject.hpp"

namespace Tavrin::Verdane::MetaModel {

// One trigger of a table.
class MetaTrigger : public MetaObject {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaTrigger";

    // Leaves the text fields empty and the flags false, except for_each_, which begins as "ROW".
    MetaTrigger() = default;
    // Sets name and body; the overload below takes database, schema and name instead.
    MetaTrigger(const std::string& name, const std::string& body);
    MetaTrigger(const std::string& database, const std::string& schema, const std::string& name);

    const PropertyTable& property_table() const override;
    std::string_view type_name() const override { return type_name_v; }
    DBObject character() const override { return DBObject::Trigger; }

    const std::string& get_kind() const { return kind_; }
    void set_kind(const std::string& v) { update(kind_, v, "kind"); }
    // The table the trigger belongs to.
    const std::string& get_target() const { return target_; }
    void set_target(const std::string& v) { update(target_, v, "target"); }
    const std::string& get_body() const { return body_; }
    // Stored as given, with no parsing, so the other fields are not derived from the body.
    void set_body(const std::string& v) { update(body_, v, "body"); }
    // user@host
    const std::string& get_definer() const { return definer_; }
    void set_definer(const std::string& v) { update(definer_, v, "definer"); }
    // BEFORE or AFTER
    const std::string& get_timing() const { return timing_; }
    void set_timing(const std::string& v) { update(timing_, v, "timing"); }
    // INSERT, UPDATE or DELETE
    const std::string& get_event() const { return event_; }
    void set_event(const std::string& v) { update(event_, v, "event"); }
    const std::string& get_when() const { return when_; }
    void set_when(const std::string& v) { update(when_, v, "when"); }
    // FOLLOWS or PRECEDES `trigger`; "" for none.
    const std::string& get_order() const { return order_; }
    void set_order(const std::string& v) { update(order_, v, "order"); }
    // The other trigger that `order` is relative to. The two are set separately, so a name may be
    // present while `order` is empty.
    const std::string& get_trigger() const { return trigger_; }
    void set_trigger(const std::string& v) { update(trigger_, v, "trigger"); }
    // Plain text rather than a list of MetaColumn, so clone needs no override here, unlike in
    // MetaTable.
    const std::string& get_columns() const { return columns_; }
    void set_columns(const std::string& v) { update(columns_, v, "columns"); }
    // Text, not a flag, as is `deferred`: an empty string can stand for nothing set, which a bool
    // could not express.
    const std::string& get_deferrable() const { return deferrable_; }
    void set_deferrable(const std::string& v) { update(deferrable_, v, "deferrable"); }
    const std::string& get_deferred() const { return deferred_; }
    void set_deferred(const std::string& v) { update(deferred_, v, "deferred"); }
    const std::string& get_function() const { return function_; }
    void set_function(const std::string& v) { update(function_, v, "function"); }
    const std::string& get_arguments() const { return arguments_; }
    void set_arguments(const std::string& v) { update(arguments_, v, "arguments"); }
    const std::string& get_for_each() const { return for_each_; }
    // The property name has a hyphen where the member has an underscore.
    void set_for_each(const std::string& v) { update(for_each_, v, "for-each"); }
    const std::string& get_refer_table() const { return refer_table_; }
    void set_refer_table(const std::string& v) { update(refer_table_, v, "refer-table"); }
    // A flag, unlike the text fields around it, and false until set.
    bool get_constraint() const { return constraint_; }
    void set_constraint(bool v) { update(constraint_, v, "constraint"); }
    const std::string& get_apply() const { return apply_; }
    void set_apply(const std::string& v) { update(apply_, v, "apply"); }
    bool get_enable() const { return enable_; }
    void set_enable(bool v) { update(enable_, v, "enable"); }

protected:
    // Builds an object of this exact class for code that knows just the base; a class derived from
    // MetaTrigger has to override it again.
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<MetaTrigger>(); }

private:
    std::string kind_;
    std::string target_;
    std::string body_;
    std::string definer_;
    std::string timing_;
    std::string event_;
    std::string when_;
    std::string order_;
    std::string trigger_;
    std::string columns_;
    std::string deferrable_;
    std::string deferred_;
    std::string function_;
    std::string arguments_;
    // The one text field with a starting value, so an untouched trigger reads "ROW" here, not "".
    std::string for_each_ = "ROW";
    std::string refer_table_;
    bool constraint_ = false;
    std::string apply_;
    // A new trigger reads as not enabled until set_enable(true) is called or the property is set
    // by name.
    bool enable_ = false;
};

} // namespace Tavrin::Verdane::MetaModel
