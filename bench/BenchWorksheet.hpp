#pragma once

// What the programs that time a worksheet on the throwaway server share: the toolkits a worksheet
// needs, started, and the driver's connection opened on one database.

#include "bench/BenchSupport.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"

#include <adwaita.h>
#include <gtkmm/init.h>
#include <libpanel.h>

#include <memory>
#include <string>

namespace Tavrin::Bench {

inline void start_toolkits() {
    gtk_init();
    adw_init();
    panel_init();
    Gtk::init_gtkmm_internals();
}

// Throws Tavrin::Error when the server refuses.
inline std::shared_ptr<Verdane::Supports::Database::MariaDB::MariaDBConnection> connect_to(const std::string& database) {
    auto record = server_record();
    record->set_initial(database);
    auto connection = Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
    connection->open(record);
    return connection;
}

} // namespace Tavrin::Bench
