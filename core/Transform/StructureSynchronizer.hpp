#pragma once

#include "core/Transform/ITransform.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tavrin::Verdane::MetaModel { class MetaObject; }

namespace Tavrin::Verdane::Transform {

// Makes one schema of the target like one schema of the source: tables, views, functions and
// events (procedures are not compared).
//  - initialize() reads both schemas (deep) into new objects; what earlier reads gave stays as it
//    was for whoever holds it.
//  - preview() compares them (Patcher::diff_meta_schema, names of the two schemas taken as equal)
//    and keeps the patch: marks 4 only in the source, 2 only in the target, 8 different, 1 equal.
//  - generate() builds, from that patch and the objects ticked in the map ("OPTION|<kind>|<name>"),
//    the script for the target schema on clones, never reading the servers: USE of the target
//    schema, the drops (views, functions, events that go or are made anew), new tables in
//    foreign-key order, changed tables, dropped tables (those referring to others first),
//    functions, views after the views they read, events. Routines and events are made under
//    their own sql_mode and time zone.
//  - handle() runs the script the user reviewed (ISynchronize::set_script), never a new one.
// Every step may run on a worker; the kept schemas and patch are replaced, never changed.
class StructureSynchronizer : public ISynchronize {
public:
    using MetaSchemaPtr = std::shared_ptr<MetaModel::MetaSchema>;
    using MetaObjectPtr = std::shared_ptr<MetaModel::MetaObject>;

    // Null (with a critical message) without a map.
    static std::shared_ptr<StructureSynchronizer> create(const OptionMapPtr& options);
    explicit StructureSynchronizer(OptionMapPtr options) : ITransform(std::move(options)) {}

    void initialize() override;
    SyncPreview preview() override;
    std::vector<std::string> generate() override;
    void handle() override;

    // "schema-source", "schema-target": the schemas the last initialize() read (null before).
    MetaSchemaPtr get_schema_source() const;
    MetaSchemaPtr get_schema_target() const;
    // The patch the last preview() kept (null before one, or when the schemas were identical).
    MetaSchemaPtr get_patch() const;
    // Counts the reads: a page that compared under an older one compares again.
    unsigned get_generation() const;

    // The statements for one object of the patch alone (what the comparison page's "Deploy
    // script" shows), built as generate() builds them. Main loop or worker; no server is read.
    std::vector<std::string> statements_for(const MetaObjectPtr& object) const;

private:
    struct State {
        MetaSchemaPtr source;
        MetaSchemaPtr target;
        MetaSchemaPtr patch;
        bool compared = false;
        unsigned generation = 0;
    };
    State state() const;
    std::vector<std::string> build(const State& state, const std::vector<MetaObjectPtr>& objects, bool with_use) const;

    mutable std::mutex mutex_;
    State state_;
};

} // namespace Tavrin::Verdane::Transform
