#pragma once

#include "application/Objects/MetaDesigner.hpp"
#include "application/Objects/WorkPage.hpp"

namespace Gtk {
class DropDown;
class Entry;
}

namespace Tavrin::Objects {

// The general page of a PostgreSQL schema: its name and owner ("OWNER"; an empty owner writes
// nothing). The owner list comes from the inspector's table-owner statement, read in the
// background; a loaded owner the list lacks is added to it so that saving keeps it.
class SchemaGeneralPostgreSQL : public WorkPage {
public:
    SchemaGeneralPostgreSQL();
    void initialize(const IConnectionPtr& connection, const std::string& database, const std::string& schema,
                    Verdane::AsyncCallback callback) override;
    void load(const MetaObjectPtr& meta) override;
    void save(const MetaObjectPtr& meta) override;

    Gtk::Entry& get_name() const { return *entry_name_; }
    Gtk::DropDown& get_owner() const { return *combo_owner_; }

private:
    Gtk::Entry* entry_name_ = nullptr;
    Gtk::DropDown* combo_owner_ = nullptr;
    int quiet_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The schema designer ("TavrinObjectsSchemaView", "/app/ui/Objects/Schema/schema.ui") for
// providers whose databases hold schemas: a PostgreSQL connection gets the General page, any other
// only "SQL Preview" (a MariaDB schema is its database: the database designer serves it).
class SchemaView : public MetaDesigner {
public:
    explicit SchemaView(Contracts::Ide::IApplication* application);

    void initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                    const std::string& schema, const std::string& object, const std::string& extend) override;
    SchemaGeneralPostgreSQL* get_general() const { return general_; }

protected:
    MetaObjectPtr new_object() const override;
    void created(const MetaObjectPtr& edited) override;

private:
    SchemaGeneralPostgreSQL* general_ = nullptr;
    bool started_ = false;
};

} // namespace Tavrin::Objects
