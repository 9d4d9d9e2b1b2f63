// Writes a query's rows to a data file, or imports a data file into a table, as the export and
// import wizards run them (without a window), and reports wall time and the process's peak
// resident memory. Connection as in bench/BenchSupport.hpp.
//
//   tavrin-datafile-bench export csv|json|xml|html|md QUERY FILE
//   tavrin-datafile-bench export sql QUERY FILE TABLE        (one INSERT per row into TABLE)
//   tavrin-datafile-bench import csv|json|xml DATABASE TABLE FILE
//   tavrin-datafile-bench dictionary DATABASE FILE          (every table and view, as HTML)
//
// Prints "seconds <wall time>", "peak_bytes <peak resident bytes>" and "rows <n>" (objects for a
// dictionary), one per line.

#include "Providers/Contract/Error.hpp"
#include "bench/BenchSupport.hpp"
#include "core/Supports/Data/Documents/DataDictionary.hpp"
#include "core/Supports/Data/Extractors/DsvExtractor.hpp"
#include "core/Supports/Data/Extractors/HtmlExtractor.hpp"
#include "core/Supports/Data/Extractors/JsonExtractor.hpp"
#include "core/Supports/Data/Extractors/SqlExtractors.hpp"
#include "core/Supports/Data/Extractors/XmlExtractor.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Transform/TableDesign.hpp"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    using namespace Tavrin;
    using namespace Verdane::Supports::Data::Extractors;
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string format = argc > 2 ? argv[2] : "";
    if (!((mode == "export" && (argc == 5 || (format == "sql" && argc == 6))) || (mode == "import" && argc == 6) ||
          (mode == "dictionary" && argc == 4))) {
        std::fprintf(stderr,
                     "usage: %s export csv|json|xml|html|md QUERY FILE\n       %s export sql QUERY FILE TABLE\n"
                     "       %s import csv|json|xml DATABASE TABLE FILE\n       %s dictionary DATABASE FILE\n",
                     argv[0], argv[0], argv[0], argv[0]);
        return 2;
    }
    std::shared_ptr<BaseExtractor> writer;
    std::shared_ptr<ImportingExtractor> extractor;
    if (format == "csv") extractor = DsvExtractor::create();
    else if (format == "json") extractor = JsonExtractor::create();
    else if (format == "xml") extractor = XmlExtractor::create();
    else if (mode == "export" && format == "html") writer = HtmlExtractor::create();
    else if (mode == "export" && format == "md") writer = MarkdownExtractor::create();
    else if (mode == "export" && format == "sql") {
        writer = SqlInsertExtractor::create();
        writer->get_options()["TABLENAME"] = argv[5];
    } else if (mode != "dictionary") {
        std::fprintf(stderr, "unknown format %s\n", format.c_str());
        return 2;
    }
    if (!writer) writer = extractor;
    auto connection = Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
    try {
        connection->open(Bench::server_record());
        const auto start = std::chrono::steady_clock::now();
        long long rows = 0;
        if (mode == "export") {
            rows = writer->export_query_to_file(*connection, argv[3], {}, argv[4]);
        } else if (mode == "dictionary") {
            namespace Documents = Verdane::Supports::Data::Documents;
            const auto entries = Documents::list_dictionary_objects(*connection, argv[2]);
            Documents::generate_dictionary(*connection, argv[2], entries, Documents::DictionaryFormat::html, argv[3],
                                           {argv[2], "1.0", "", "", ""});
            rows = static_cast<long long>(entries.size());
        } else {
            auto table = Verdane::Transform::TableDesign::read_table(*connection, argv[3], argv[3], argv[4]);
            auto session = connection->open_sibling();
            extractor->get_options()["FILENAME"] = argv[5];
            extractor->get_options()["ACTION"] = "append";
            extractor->get_options()["CONTINUE"] = "false";
            rows = static_cast<long long>(extractor->import_file(session, *table).imported);
            session->close();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        connection->close();
        std::printf("seconds %.3f\npeak_bytes %lld\nrows %lld\n", seconds, Bench::peak_resident_bytes(), rows);
    } catch (const Tavrin::Error& e) {
        std::fprintf(stderr, "%s error %d: %s\n", e.domain().c_str(), e.code(), e.what());
        return 1;
    }
    return 0;
}
