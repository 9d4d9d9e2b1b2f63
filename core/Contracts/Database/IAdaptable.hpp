#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Providers::Contract {
class TableModel;
class DataSetModel;
} // namespace Tavrin::Providers::Contract

namespace Tavrin::Verdane::MetaModel {
class MetaDatabase;
class MetaSchema;
class MetaTable;
class MetaView;
class MetaIndex;
class MetaTrigger;
class MetaFunction;
class MetaUser;
class MetaRole;
class MetaEvent;
} // namespace Tavrin::Verdane::MetaModel

namespace Tavrin::Verdane::Contracts::Database {

// The dialect's metadata reader: given a metadata object that carries its name (and, where it
// applies, its schema and database), it queries the server's catalogue and fills the object in
// place: properties, attributes and child lists. Lists are appended to, never cleared first
// (clearing is the object's reset()).
//
// A fill that completes sets the object's "FILLED" mark; most fills test it first and return at
// once when it is set, so callers reset an object to read it again. A failed query throws the
// connection's error unchanged; what was filled before stays, and the object is not marked.
// A null object logs a critical message and changes nothing.
class IAdaptable {
public:
    virtual ~IAdaptable() = default;

    // The database's settings and its one schema; with `deep`, every schema filled deep as well.
    virtual void fill_meta_database(const std::shared_ptr<MetaModel::MetaDatabase>& database, bool deep) = 0;
    // The schema's tables, views, routines and events; with `deep`, those children filled as well.
    virtual void fill_meta_schema(const std::shared_ptr<MetaModel::MetaSchema>& schema, bool deep) = 0;
    // The columns; with `deep`, also indexes, triggers, foreign keys, checks and table options. A
    // deep fill of a table filled without `deep` adds what the first fill left out.
    virtual void fill_meta_table(const std::shared_ptr<MetaModel::MetaTable>& table, bool deep) = 0;
    // What of a deep-filled table's keys only its CREATE text shows, for a copy that must come back
    // exactly (a dump, a designer): each key's method as written (index attribute "USING", "" for
    // none) and KEY_BLOCK_SIZE; the primary key's as table attribute "PRIMARY KEY". One statement
    // per table, so a deep fill of a schema leaves it out.
    virtual void fill_meta_table_keys(const std::shared_ptr<MetaModel::MetaTable>& table) = 0;
    // The deep fill and then the keys, as a designer reads its table. The default runs the two in
    // turn; a driver may read both at once.
    virtual void fill_meta_table_with_keys(const std::shared_ptr<MetaModel::MetaTable>& table) {
        fill_meta_table(table, true);
        fill_meta_table_keys(table);
    }
    // The columns a table's rows are ordered and found by, with one statement: the primary key's in
    // key order, else those of the first unique key whose columns are all NOT NULL, else none (the
    // same key a deep fill gives). What a first page of rows needs before the deep fill.
    virtual std::vector<std::string> row_key(const std::string& schema, const std::string& table) = 0;
    virtual void fill_meta_view(const std::shared_ptr<MetaModel::MetaView>& view) = 0;
    // An index of the table named by its `entity`.
    virtual void fill_meta_index(const std::shared_ptr<MetaModel::MetaIndex>& index) = 0;
    virtual void fill_meta_trigger(const std::shared_ptr<MetaModel::MetaTrigger>& trigger) = 0;
    // A function or a procedure with its parameters.
    virtual void fill_meta_function(const std::shared_ptr<MetaModel::MetaFunction>& function) = 0;
    // An account, its role memberships and its rights.
    virtual void fill_meta_user(const std::shared_ptr<MetaModel::MetaUser>& user) = 0;
    // A role, its members and its rights.
    virtual void fill_meta_role(const std::shared_ptr<MetaModel::MetaRole>& role) = 0;
    // A scheduled event; read again on every call.
    virtual void fill_meta_event(const std::shared_ptr<MetaModel::MetaEvent>& event) = 0;
    // Fills a data table model, or throws when the dialect cannot: an unfilled model is never
    // reported as filled.
    virtual void fill_data_table(const std::shared_ptr<Providers::Contract::TableModel>& table) = 0;
    // fill_data_table for every table model of the set, in order, stopping at the first error.
    virtual void fill_data_set(const std::shared_ptr<Providers::Contract::DataSetModel>& dataset) = 0;
};

using IAdaptablePtr = std::shared_ptr<IAdaptable>;

} // namespace Tavrin::Verdane::Contracts::Database
