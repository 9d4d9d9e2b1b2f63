/*
 * Holds one rewrite rule as five text fields and a flag, on top of the naming that MetaObject
 * supplies. Each setter hands the field, the new value and the property's name to the inherited
 * update, and property_table lists the same names.
 */
#pragma once

#include "core/Model/MetaObject.hpp"

namespace Tavrin::Verdane::MetaModel {

// A rewrite rule of a table.
class MetaRule : public MetaObject {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaRule";

    MetaRule() = default;
    // Explicit, so a bare string does not convert to a rule; the fields declared here keep their
    // defaults.
    explicit MetaRule(const std::string& name) { set_name(name); }

    const PropertyTable& property_table() const override;
    std::string_view type_name() const override { return type_name_v; }
    DBObject character() const override { return DBObject::Rule; }

    const std::string& get_commands() const { return commands_; }
    // The literal has to match the name in property_table, here and in the setters below.
    void set_commands(const std::string& v) { update(commands_, v, "commands"); }
    const std::string& get_action() const { return action_; }
    void set_action(const std::string& v) { update(action_, v, "action"); }
    const std::string& get_event() const { return event_; }
    void set_event(const std::string& v) { update(event_, v, "event"); }
    const std::string& get_where() const { return where_; }
    void set_where(const std::string& v) { update(where_, v, "where"); }
    const std::string& get_apply() const { return apply_; }
    void set_apply(const std::string& v) { update(apply_, v, "apply"); }
    bool get_enable() const { return enable_; }
    void set_enable(bool v) { update(enable_, v, "enable"); }

protected:
    // A subclass needs its own override, or it would hand back a plain MetaRule.
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<MetaRule>(); }

private:
    std::string commands_;
    std::string action_;
    std::string event_;
    std::string where_;
    std::string apply_;
    bool enable_ = false;
};

} // namespace Tavrin::Verdane::MetaModel
