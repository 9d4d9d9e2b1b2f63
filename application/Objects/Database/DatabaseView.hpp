#pragma once

#include "application/Objects/MetaDesigner.hpp"

namespace Tavrin::Objects {

class DatabaseAdvancedPostgreSQL;
class DatabaseGeneralMySQL;
class DatabaseGeneralPostgreSQL;

// The database designer ("TavrinObjectsDatabaseView", "/app/ui/Objects/Database/database.ui"):
// creates a database (empty object) or changes the character set, collation and comment of the
// named one. Its tabs follow the connection's provider: MariaDB General, Comment; MySQL General;
// PostgreSQL General, Advanced, Comment; then "SQL Preview". A new database is a plain CREATE
// DATABASE, so a taken name fails; once made, the sheet is the designer of that database.
class DatabaseView : public MetaDesigner {
public:
    explicit DatabaseView(Contracts::Ide::IApplication* application);

    void initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                    const std::string& schema, const std::string& object, const std::string& extend) override;
    bool get_busy() const override;

    // The pages the provider has (null for the others).
    DatabaseGeneralMySQL* get_general_mysql() const { return general_mysql_; }
    DatabaseGeneralPostgreSQL* get_general_postgresql() const { return general_postgresql_; }
    DatabaseAdvancedPostgreSQL* get_advanced() const { return advanced_; }
    WorkPage* get_comment() const { return comment_; }

protected:
    MetaObjectPtr new_object() const override;
    void created(const MetaObjectPtr& edited) override;

private:
    DatabaseGeneralMySQL* general_mysql_ = nullptr;
    DatabaseGeneralPostgreSQL* general_postgresql_ = nullptr;
    DatabaseAdvancedPostgreSQL* advanced_ = nullptr;
    WorkPage* comment_ = nullptr;
    bool started_ = false;
};

} // namespace Tavrin::Objects
