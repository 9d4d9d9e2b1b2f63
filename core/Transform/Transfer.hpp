#pragma once

#include "core/Transform/ITransform.hpp"

#include <memory>
#include <string>

namespace Tavrin::Verdane::MetaModel { class MetaTable; }

namespace Tavrin::Verdane::Transform {

// Copies the chosen schemas, tables and views of the source database, with their rows, to the
// target connection, as the option map says (OptionKeys). One run:
//  1. reads the source database's metadata and the map (a copy taken when the run starts);
//  2. refuses the run before it changes anything when a target database is missing or when a
//     chosen table or view would be copied onto itself (same server, database and name);
//  3. optionally drops the target objects, then creates the structure (raw types, scripts cut by
//     the SQL lexer), triggers last so that they do not fire on the copied rows;
//  4. copies the rows from one consistent read-only snapshot of the source, both sessions in
//     time_zone '+00:00': a page at a time by the primary or a NOT NULL unique key, a table
//     without one in a single streamed pass, each page one INSERT in its own transaction.
// Everything is reported through the progress record; the run ends with `finished` set.
class Transfer : public ITransform {
public:
    // Null (with a critical message) without a map.
    static std::shared_ptr<Transfer> create(const OptionMapPtr& options);
    explicit Transfer(OptionMapPtr options) : ITransform(std::move(options)) {}

    void handle() override;

    // The SELECT a run sends for the first page of `table` (read with its columns and keys), as
    // the map's keys for it ask; the reason when the table cannot be copied.
    static std::string first_page_sql(const std::shared_ptr<MetaModel::MetaTable>& table, const OptionMap::Map& options,
                                      bool backslash_escapes);

    // Rows read per page when BATCH is absent or outside 1 ..= max_batch.
    static constexpr std::int64_t default_batch = 1000;
    static constexpr std::int64_t max_batch = 100000;
};

} // namespace Tavrin::Verdane::Transform
