/*
 * Holds a scheduled event as text fields, with the schedule kept as one clause and not split into
 * times and intervals. A setter passes its value to update() under the name that the property
 * table also uses, so the two must stay in step.
 */
#pragma once

#include "core/Model/MetaObject.hpp"

namespace Tavrin::Verdane::MetaModel {

// A scheduled event.
class MetaEvent : public MetaObject {
public:
    static constexpr std::string_view type_name_v = "TavrinVerdaneMetaModelMetaEvent";

    MetaEvent() = default;
    // Sets only the names; the body, schedule and other fields stay empty until their setters are
    // called.
    MetaEvent(const std::string& database, const std::string& schema, const std::string& name) {
        set_names(database, schema, name);
    }

    const PropertyTable& property_table() const override;
    std::string_view type_name() const override { return type_name_v; }
    DBObject character() const override { return DBObject::Event; }

    // One-time or recurring, as the server reports it.
    const std::string& get_kind() const { return kind_; }
    void set_kind(const std::string& v) { update(kind_, v, "kind"); }
    const std::string& get_body() const { return body_; }
    void set_body(const std::string& v) { update(body_, v, "body"); }
    const std::string& get_definer() const { return definer_; }
    void set_definer(const std::string& v) { update(definer_, v, "definer"); }
    const std::string& get_state() const { return state_; }
    void set_state(const std::string& v) { update(state_, v, "state"); }
    // The whole clause: "AT '...'" or "EVERY n unit" with optional STARTS and ENDS parts.
    const std::string& get_schedule() const { return schedule_; }
    // Start, end and interval cannot be changed separately: a caller has to build the full clause
    // and set it again.
    void set_schedule(const std::string& v) { update(schedule_, v, "schedule"); }
    // The ON COMPLETION setting.
    const std::string& get_completion() const { return completion_; }
    void set_completion(const std::string& v) { update(completion_, v, "completion"); }

protected:
    // Gives base-class code a blank event without it having to know this class.
    std::shared_ptr<MetaObject> make_empty() const override { return std::make_shared<MetaEvent>(); }

private:
    std::string kind_;
    std::string body_;
    std::string definer_;
    std::string state_;
    std::string schedule_;
    std::string completion_;
};

} // namespace Tavrin::Verdane::MetaModel
