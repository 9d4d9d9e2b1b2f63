#pragma once

#include "core/Contracts/Database/IInspectable.hpp"

#include <glibmm/datetime.h>

namespace Tavrin::Verdane::Contracts::Database {
class IConnection;
}

namespace Tavrin::Verdane::Supports::Database::MariaDB {

// The MariaDB and MySQL catalogue: choice lists for the forms and the column type maps. Stateless;
// every answer comes from constant data (defaults of date and time types from the clock).
//
// Type names are looked up upper-cased and exactly: "int" is INT, "INT(11)" and "INT UNSIGNED" are
// unknown names.
class MariaDBInspector : public Contracts::Database::IInspectable {
public:
    using IConnection = Contracts::Database::IConnection;
    using DbMetaType = Contracts::Database::DbMetaType;

    // `conn` is not owned (the connection owns its inspector) and may be null for an inspector
    // that is not attached to a connection.
    explicit MariaDBInspector(IConnection* conn) : conn_(conn) {}

    // The inspector of the connection; a null connection logs a critical message and gives nothing.
    static std::shared_ptr<MariaDBInspector> create(IConnection* conn);

    std::vector<std::string> support(DbMetaType kind) const override;
    std::string get_type_default(std::string_view native_type) const override;
    DataType get_data_type(std::string_view native_type) const override;
    std::string get_sql_type(DataType data_type) const override;
    GType get_glib_type(std::string_view native_type) const override;

    // get_type_default as it reads at the local time `now`.
    static std::string type_default_at(std::string_view native_type, const Glib::DateTime& now);

private:
    [[maybe_unused]] IConnection* conn_;
};

} // namespace Tavrin::Verdane::Supports::Database::MariaDB
