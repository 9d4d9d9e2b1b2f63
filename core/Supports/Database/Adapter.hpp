#pragma once

#include "core/Contracts/Database/IAdaptable.hpp"

namespace Tavrin::Verdane::Contracts::Database {
class IConnection;
}

namespace Tavrin::Verdane::Supports::Database {

// The base of the dialects' metadata readers: every fill does nothing (a null object logs a
// critical message), filling a data table is refused as not supported, and fill_data_set runs
// fill_data_table over the set. A dialect overrides the fills it can answer.
class Adapter : public Contracts::Database::IAdaptable {
public:
    using IConnection = Contracts::Database::IConnection;

    // `connection` is not owned: the connection owns its adapter and outlives it.
    explicit Adapter(IConnection* connection) : connection(connection) {}

    // An adapter of the connection; a null connection logs a critical message and gives nothing.
    static std::shared_ptr<Adapter> create(IConnection* connection);

    IConnection* const connection;

    void fill_meta_database(const std::shared_ptr<MetaModel::MetaDatabase>& database, bool deep) override;
    void fill_meta_schema(const std::shared_ptr<MetaModel::MetaSchema>& schema, bool deep) override;
    void fill_meta_table(const std::shared_ptr<MetaModel::MetaTable>& table, bool deep) override;
    void fill_meta_table_keys(const std::shared_ptr<MetaModel::MetaTable>& table) override;
    std::vector<std::string> row_key(const std::string& schema, const std::string& table) override;
    void fill_meta_view(const std::shared_ptr<MetaModel::MetaView>& view) override;
    void fill_meta_index(const std::shared_ptr<MetaModel::MetaIndex>& index) override;
    void fill_meta_trigger(const std::shared_ptr<MetaModel::MetaTrigger>& trigger) override;
    void fill_meta_function(const std::shared_ptr<MetaModel::MetaFunction>& function) override;
    void fill_meta_user(const std::shared_ptr<MetaModel::MetaUser>& user) override;
    void fill_meta_role(const std::shared_ptr<MetaModel::MetaRole>& role) override;
    void fill_meta_event(const std::shared_ptr<MetaModel::MetaEvent>& event) override;
    // Throws Tavrin::Error in the SQL error domain with FEATURE_NOT_SUPPORTED.
    void fill_data_table(const std::shared_ptr<Providers::Contract::TableModel>& table) override;
    void fill_data_set(const std::shared_ptr<Providers::Contract::DataSetModel>& dataset) override;

protected:
    // True when `object` is there; otherwise logs "<operation>: <what> != NULL" at critical level.
    static bool present(const void* object, const char* operation, const char* what);
};

} // namespace Tavrin::Verdane::Supports::Database
