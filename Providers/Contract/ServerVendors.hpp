#pragma once

#include <array>
#include <string_view>

namespace Tavrin::Providers::Contract {

// The vendor names the system knows. Nothing needs an instance.
class ServerVendors {
public:
    // Vendors with a driver; entry 0 is the provider of every new connection.
    static constexpr std::array<std::string_view, 1> array_support{"MariaDB"};
    // Server vendors (structure synchronisation offers only these). Names are compared with
    // Provider::is (ProviderName.hpp).
    static constexpr std::array<std::string_view, 5> array_structure{"MariaDB", "MySQL", "Oracle",
                                                                     "PostgreSQL", "SQLServer"};
    // File-based vendors.
    static constexpr std::array<std::string_view, 3> array_local{"Access", "Excel", "SQLite"};
    // The local list followed by the structure list.
    static constexpr std::array<std::string_view, 8> array_database{
        "Access", "Excel", "SQLite", "MariaDB", "MySQL", "Oracle", "PostgreSQL", "SQLServer"};
};

} // namespace Tavrin::Providers::Contract
