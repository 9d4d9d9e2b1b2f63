#pragma once

#include "core/Contracts/Database/SqlAction.hpp"
#include "core/Helpers/SqlQuote.hpp"

#include <memory>
#include <optional>
#include <string>

namespace Tavrin::Providers::Contract {
class DataSetModel;
class TableModel;
}

namespace Tavrin::Verdane::MetaModel {
class MetaObject;
class MetaDatabase;
class MetaSchema;
class MetaTable;
class MetaView;
class MetaIndex;
class MetaTrigger;
class MetaFunction;
class MetaEvent;
class MetaUser;
class MetaRole;
}

namespace Tavrin::Verdane::Contracts::Database {

// The dialect's DDL text builder: turns metadata objects into DDL text. It never talks to the
// server and never throws; the caller previews, stores or runs the text.
//
// Every result is a new text. An absent (null) argument logs a critical message naming it
// ("table != NULL") and yields the empty text; an object kind the dialect has no DDL for also
// yields the empty text, which callers do not run. Metadata arguments are only read, except that
// build_schema puts the schema's tables into foreign-key order in place.
//
// `use_raw_type` true writes every column with its own type text; false translates each column's
// value type through the connection's inspector.
class IBuildable {
public:
    using MetaObjectPtr = std::shared_ptr<MetaModel::MetaObject>;
    using MetaDatabasePtr = std::shared_ptr<MetaModel::MetaDatabase>;
    using MetaSchemaPtr = std::shared_ptr<MetaModel::MetaSchema>;
    using MetaTablePtr = std::shared_ptr<MetaModel::MetaTable>;
    using MetaViewPtr = std::shared_ptr<MetaModel::MetaView>;
    using MetaIndexPtr = std::shared_ptr<MetaModel::MetaIndex>;
    using MetaTriggerPtr = std::shared_ptr<MetaModel::MetaTrigger>;
    using MetaFunctionPtr = std::shared_ptr<MetaModel::MetaFunction>;
    using MetaEventPtr = std::shared_ptr<MetaModel::MetaEvent>;
    using MetaUserPtr = std::shared_ptr<MetaModel::MetaUser>;
    using MetaRolePtr = std::shared_ptr<MetaModel::MetaRole>;
    using DataSetModelPtr = std::shared_ptr<Providers::Contract::DataSetModel>;
    using TableModelPtr = std::shared_ptr<Providers::Contract::TableModel>;

    virtual ~IBuildable() = default;

    // A builder of the same dialect whose literals are written for `escapes` rather than the
    // session's mode (a script that sets its own sql_mode around a statement).
    virtual std::shared_ptr<IBuildable> with_escapes(Helpers::Sql::Escapes escapes) const = 0;

    // CREATE text chosen by the object's kind code.
    virtual std::string build_create(const MetaObjectPtr& meta_object, bool use_raw_type) const = 0;
    virtual std::string build_modify(const MetaObjectPtr& meta_object, bool use_raw_type) const = 0;
    // DROP text chosen by the kind code.
    virtual std::string build_delete(const MetaObjectPtr& meta_object) const = 0;
    // DDL for the change the object's own mark names: create (insert), alter (update) or drop.
    virtual std::string build_patch(const MetaObjectPtr& meta_object, bool use_raw_type) const = 0;
    // An absent action (nullopt) is refused like an absent object.
    virtual std::string build_normal(const MetaTablePtr& table, std::optional<SqlAction> action) const = 0;
    // ALTER DATABASE for what differs between the two, naming the old one (a database keeps its
    // name: the new object's name is not read).
    virtual std::string alter_database(const MetaDatabasePtr& database_old, const MetaDatabasePtr& database_new) const = 0;
    // CREATE DATABASE followed by the scripts of its schemas; `if_not_exists` false for a new
    // database whose name must be free (a taken one fails instead of passing as created).
    virtual std::string create_database(const MetaDatabasePtr& database, bool use_raw_type,
                                        bool if_not_exists = true) const = 0;
    virtual std::string alter_schema(const MetaSchemaPtr& schema_old, const MetaSchemaPtr& schema_new) const = 0;
    // Script creating the schema's tables (in foreign-key order), views and routines.
    virtual std::string build_schema(const MetaSchemaPtr& schema, bool use_raw_type) const = 0;
    // CREATE TABLE followed by the table's triggers; `if_not_exists` false for a new table whose
    // name must be free (a taken one fails instead of passing as created).
    virtual std::string build_table(const MetaTablePtr& table, bool use_raw_type, bool if_not_exists = true) const = 0;
    virtual std::string build_view(const MetaViewPtr& view) const = 0;
    virtual std::string build_index(const MetaIndexPtr& index) const = 0;
    virtual std::string build_trigger(const MetaTriggerPtr& trigger) const = 0;
    // CREATE FUNCTION or CREATE PROCEDURE.
    virtual std::string build_function(const MetaFunctionPtr& function) const = 0;
    virtual std::string build_user(const MetaUserPtr& user) const = 0;
    virtual std::string build_role(const MetaRolePtr& role) const = 0;
    virtual std::string build_script(const DataSetModelPtr& dataset) const = 0;
    // A script that runs the routine with the argument values its parameters carry (entries read
    // by Helpers::Sql::parse_parameter; no value: NULL). Throws Tavrin::Error for an entry that
    // names no parameter.
    virtual std::string build_caller(const MetaFunctionPtr& function) const = 0;
    // CREATE EVENT; `if_not_exists` false for a new event whose name must be free.
    virtual std::string build_event(const MetaEventPtr& event) const = 0;
    virtual std::string patch_event(const MetaEventPtr& event) const = 0;
    virtual std::string patch_function(const MetaFunctionPtr& func) const = 0;
    virtual std::string patch_script(const MetaDatabasePtr& database) const = 0;
    // ALTER TABLE from a patch: a table whose children carry change marks.
    virtual std::string patch_table(const MetaTablePtr& table) const = 0;
    virtual std::string patch_view(const MetaViewPtr& view) const = 0;
    // Data change script for a model of marked rows.
    virtual std::string patch_data_table(const TableModelPtr& model) const = 0;
};

using IBuildablePtr = std::shared_ptr<IBuildable>;

} // namespace Tavrin::Verdane::Contracts::Database
