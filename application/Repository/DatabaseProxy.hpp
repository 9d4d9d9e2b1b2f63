#pragma once

#include "core/Model/MetaObject.hpp"

#include <memory>

namespace Tavrin::Verdane::Contracts::Database { class IConnection; }
namespace Tavrin::Verdane::MetaModel { class MetaSchema; }

namespace Tavrin::Repository {

// Which grouping rows ("Tables", "Views", "Functions" …) the object tree shows under a schema, by
// the connection's provider. Each class appends its provider's groups after its parent's.
class DatabaseProxy {
public:
    virtual ~DatabaseProxy() = default;

    // A MariaDBProxy for the provider "MariaDB", the base for every other provider; null (logged)
    // without a connection.
    static std::shared_ptr<DatabaseProxy> factory(
        const std::shared_ptr<Verdane::Contracts::Database::IConnection>& connection);

    // Appends the grouping nodes of `schema` to `list`: one per group even when the group is empty,
    // each holding a new list of the schema's objects as they are now.
    virtual void build_classifier(const std::shared_ptr<Verdane::MetaModel::MetaSchema>& schema,
                                  Verdane::MetaModel::MetaList<Verdane::MetaModel::MetaObject>& list) const;
};

class MariaDBProxy : public DatabaseProxy {
public:
    void build_classifier(const std::shared_ptr<Verdane::MetaModel::MetaSchema>& schema,
                          Verdane::MetaModel::MetaList<Verdane::MetaModel::MetaObject>& list) const override;
};

class MySQLProxy : public DatabaseProxy {
public:
    void build_classifier(const std::shared_ptr<Verdane::MetaModel::MetaSchema>& schema,
                          Verdane::MetaModel::MetaList<Verdane::MetaModel::MetaObject>& list) const override;
};

class PostgreSQLProxy : public DatabaseProxy {
public:
    void build_classifier(const std::shared_ptr<Verdane::MetaModel::MetaSchema>& schema,
                          Verdane::MetaModel::MetaList<Verdane::MetaModel::MetaObject>& list) const override;
};

// The base groups only.
class SQLiteProxy : public DatabaseProxy {};

} // namespace Tavrin::Repository
