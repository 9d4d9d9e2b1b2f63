#pragma once

#include "core/Helpers/SqlQuote.hpp"
#include "core/Transform/ITransform.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Verdane::Transform {

// Which change a row of a compared pair needs on the target.
enum class RowChange { insert = 0, update = 1, remove = 2 };
inline constexpr std::size_t row_change_count = 3;

// The base tables of one schema with what pairing needs: columns and the key that finds one row.
struct TableShape {
    std::string name;
    std::vector<std::string> columns;      // stored columns, in table order (generated ones left out)
    std::vector<std::string> float_columns; // FLOAT, DOUBLE, REAL: never compared with "="
    std::vector<std::string> key;          // primary key, else a unique key over NOT NULL columns
    std::vector<std::string> numeric;      // columns that order and compare as numbers
    std::vector<std::string> texts;        // character columns (ordered by their UTF-8 bytes)
};

// Reads every base table of `schema` with two statements. Throws Tavrin::Error. Any thread.
std::vector<TableShape> read_table_shapes(Contracts::Database::IConnection& connection, const std::string& schema);

// One source table paired with one target table: rows are paired by `keys`, the `fields` compared
// and copied. Column pairs are (source, target).
struct SyncPair {
    std::string source;
    std::string target;
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<std::pair<std::string, std::string>> fields; // never a key column
    std::string problem; // why the pair cannot be synchronized ("" when it can)
};

// The pairing of two tables: KEYS and FIELDS texts as the option keys hold them ("" for the
// default: the source's key and every column, each to the equally named target column).
SyncPair pair_tables(const TableShape& source, const TableShape& target, const std::string& keys_text,
                     const std::string& fields_text);

// What a comparison found for one pair.
struct SyncPairResult {
    SyncPair pair;
    std::array<std::uint64_t, row_change_count> counts{};
    std::uint64_t identical = 0;
    // The first rows of each change, key columns then fields: the source's (insert, update) and the
    // target's (update, remove) values. Null when the kind has none.
    std::array<Providers::Contract::TableModelPtr, row_change_count> source_rows;
    std::array<Providers::Contract::TableModelPtr, row_change_count> target_rows;
    std::string problem; // the comparison failed for this pair
    // Which changes go into the script (the result page's ticks).
    std::array<bool, row_change_count> keep{true, true, false};
};

// The data synchronizer: pairs rows of the chosen tables by key, shows what differs, writes the
// statements that make the target's rows like the source's and runs them on the target.
//
// The chosen pairs are the map's "table|<source>|MODE" = "true", with "…|NAME" (target table, the
// same name when absent), "…|KEYS" and "…|FIELDS" (pair lists; empty or absent: the default
// pairing). preview() reads each pair from both sides at once, ordered by key (numbers as numbers,
// everything else by its bytes), merges them in one pass and writes the statements of each kind to
// temporary files, so memory does not grow with rows. The script (script_file()) joins the kinds
// kept, deletes first, then updates, then inserts, as far as "OPTION|RESULT|DELETE", "…|INSERT" and
// "…|UPDATE" allow (absent: allowed). An UPDATE or DELETE finds its row by the whole key and by
// the reviewed values of what it changes: when the target moved since the review it changes no
// row, and handle() rolls the whole script back (or, with "Continue on error", skips it).
class UserdataSynchronizer : public ISynchronize {
public:
    // Null (with a critical message) without a map.
    static std::shared_ptr<UserdataSynchronizer> create(const OptionMapPtr& options);
    explicit UserdataSynchronizer(OptionMapPtr options);
    ~UserdataSynchronizer() override;

    // Checks that both connections are set; reads nothing.
    void initialize() override;
    // Compares every chosen pair (blocking; run it on a worker). The data set holds, per pair, a
    // table of the rows that differ (source side): inserts and updates kept for display. Empty
    // when the two sides do not differ. Throws Tavrin::Error when a side cannot be read at all.
    SyncPreview preview() override;
    // The statements of the script, in order (read from the script file; for small scripts).
    std::vector<std::string> generate() override;
    // Runs the script on a second session of the target in one transaction.
    void handle() override;

    // The results of the last preview(), in pair order.
    const std::vector<SyncPairResult>& get_results() const { return results_; }
    // The result page's choices: which pairs and which changes go into the script.
    void set_keep(std::size_t pair, RowChange change, bool keep);
    void set_pair_selected(std::size_t pair, bool selected);
    bool is_pair_selected(std::size_t pair) const { return pair < selected_.size() && selected_[pair]; }
    // Writes the script of what is kept to a temporary file and returns its path (the same file
    // until the choices change). Throws Tavrin::Error.
    std::string script_file();
    // True when the last preview found nothing to change in any pair.
    bool is_equal() const;
    // Rows read so far by the running preview (any thread).
    std::uint64_t get_compared_rows() const { return compared_rows_; }

    // Rows kept per change and pair for display.
    static constexpr std::size_t kept_rows = 100;
    // Rows per INSERT statement.
    static constexpr std::size_t insert_rows = 500;

    struct Spool; // a temporary file of statements

private:
    void compare(std::size_t index, Contracts::Database::IConnection& target_reader,
                 const std::string& source_schema, const std::string& target_schema, const TableShape* source, const TableShape* target, const std::string& keys,
                 const std::string& fields);

    std::vector<SyncPairResult> results_;
    bool previewed_ = false;
    std::atomic<std::uint64_t> compared_rows_{0};
    std::vector<bool> selected_;
    // One spool per pair and change.
    std::vector<std::array<std::shared_ptr<Spool>, row_change_count>> spools_;
    std::shared_ptr<Spool> script_;
    std::string script_header_;
    bool script_stale_ = true;
    Helpers::Sql::Escapes escapes_{};
};

} // namespace Tavrin::Verdane::Transform
