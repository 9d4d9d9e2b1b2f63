// Delimited text at size, without a window: a table's rows exported as CSV to a file (as table
// data's export runs it, on a session of its own), or a CSV file imported into a table (as the
// importer runs it: one transaction, packed INSERTs). Connection as in bench/BenchSupport.hpp.
//
//   tavrin-csv-bench export DATABASE TABLE FILE
//   tavrin-csv-bench import DATABASE TABLE FILE
//
// Prints "seconds <wall time of the work>", "rows <n>" and "peak_bytes <peak resident bytes>",
// one per line.

#include "Providers/Contract/Error.hpp"
#include "bench/BenchSupport.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Data/Extractors/DsvExtractor.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Transform/TableDesign.hpp"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const std::string verb = argc == 5 ? argv[1] : "";
    if (verb != "export" && verb != "import") {
        std::fprintf(stderr, "usage: %s export|import DATABASE TABLE FILE\n", argv[0]);
        return 2;
    }
    using namespace Tavrin;
    using Verdane::Supports::Data::Extractors::DsvExtractor;
    namespace Sql = Verdane::Helpers::Sql;
    const std::string database = argv[2], table = argv[3], file = argv[4];
    try {
        auto connection = Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
        auto record = Bench::server_record();
        record->set_initial(database);
        connection->open(record);
        auto extractor = DsvExtractor::create("csv");
        auto& options = extractor->get_options();
        options["DELIMITER_COLUMN"] = ",";
        options["HAS_HEADER"] = "true";
        const auto start = std::chrono::steady_clock::now();
        std::int64_t rows = 0;
        if (verb == "export") {
            rows = extractor->export_query_to_file(*connection, "SELECT * FROM " + Sql::quote_name(database, table),
                                                   {}, file);
        } else {
            auto target = Verdane::Transform::TableDesign::read_table(*connection, database, database, table);
            options["FILENAME"] = file;
            options["ACTION"] = "append";
            options["CONTINUE"] = "false";
            rows = static_cast<std::int64_t>(extractor->import_file(connection, *target).imported);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        connection->close();
        std::printf("seconds %.3f\nrows %lld\npeak_bytes %lld\n", seconds, static_cast<long long>(rows),
                    Bench::peak_resident_bytes());
    } catch (const Tavrin::Error& e) {
        std::fprintf(stderr, "%s error %d: %s\n", e.domain().c_str(), e.code(), e.what());
        return 1;
    }
    return 0;
}
