#pragma once

#include "Providers/Contract/DataVersion.hpp"
#include "Providers/Contract/RowModel.hpp"
#include "Providers/Contract/TableModel.hpp"

#include <memory>
#include <vector>

namespace Tavrin::Verdane::MetaModel {
class MetaDatabase;
class MetaEvent;
class MetaFunction;
class MetaSchema;
class MetaTable;
class MetaView;
} // namespace Tavrin::Verdane::MetaModel

namespace Tavrin::Verdane::Transform {

using Providers::Contract::DataVersion;

// Compares two metadata objects or two data sets and marks what differs.
//
// Every operation answers Identical (1) or Update (8), and Initial (0) only when an argument is
// missing (or, for data, when the target is shorter than the source: pairs are made by position).
// The inputs are never changed: the patch holds marked clones of their children, so the same two
// objects compare the same way again. Two objects are equal when their JSON forms are, read with
// every change mark cleared and, without `sensitive`, with the database and schema names (and a
// foreign key's reference to its own schema) taken as equal.
//
// Orientation of the marks (4 insert, 2 delete, 8 update, 1 unchanged):
//  - table and database: `source` is the existing state, `target` the wanted one;
//  - schema: `source` is the wanted state, `target` the existing one (its tables are compared
//    with the target's table as the existing state, so their children carry the same orientation).
//
// Table: a patch named like the target whose lists hold the children in this order of passes:
// columns, indexes, foreign keys, triggers, checks, uniques, rules, excludes; options hold what
// changed or was added, and "COMMENT" when the comments differ. Columns are paired by name, except
// a target column whose `original` names a column of the source: that is the same column renamed
// (written CHANGE COLUMN, which keeps its data; the patch's column keeps that `original`). Columns
// come in the target's order with the dropped ones last, so a statement built from the patch
// places them in order. Other children are paired by name and kind.
class Patcher {
public:
    using MetaDatabasePtr = std::shared_ptr<MetaModel::MetaDatabase>;
    using MetaSchemaPtr = std::shared_ptr<MetaModel::MetaSchema>;
    using MetaTablePtr = std::shared_ptr<MetaModel::MetaTable>;
    using MetaViewPtr = std::shared_ptr<MetaModel::MetaView>;
    using MetaFunctionPtr = std::shared_ptr<MetaModel::MetaFunction>;
    using MetaEventPtr = std::shared_ptr<MetaModel::MetaEvent>;
    using RowModelPtr = Providers::Contract::RowModelPtr;
    using TableModelPtr = Providers::Contract::TableModelPtr;
    using DataSetModelPtr = Providers::Contract::DataSetModelPtr;

    // Schemas only in `source` are marked 2, only in `target` 4; a pair that differs gives its
    // schema patch marked 8; identical schemas are left out.
    static DataVersion diff_meta_database(const MetaDatabasePtr& source, const MetaDatabasePtr& target,
                                          bool sensitive, MetaDatabasePtr* patch);
    // Events, functions, tables and views (procedures and materialized views are not compared).
    static DataVersion diff_meta_schema(const MetaSchemaPtr& source, const MetaSchemaPtr& target, bool sensitive,
                                        MetaSchemaPtr* patch);
    // With `take_columns`, both tables are handed over: the patch holds their own columns, marked
    // (and the target's renamed ones given their `original`), instead of copies; a wide table's
    // columns are not all copied for the few that changed.
    static DataVersion diff_meta_table(const MetaTablePtr& source, const MetaTablePtr& target, bool sensitive,
                                       MetaTablePtr* patch, bool take_columns = false);
    // Objects without children: the answer alone, the patch always set to null.
    static DataVersion diff_meta_view(const MetaViewPtr& source, const MetaViewPtr& target, bool sensitive,
                                      MetaViewPtr* patch);
    static DataVersion diff_meta_function(const MetaFunctionPtr& source, const MetaFunctionPtr& target,
                                          bool sensitive, MetaFunctionPtr* patch);
    static DataVersion diff_meta_event(const MetaEventPtr& source, const MetaEventPtr& target, bool sensitive,
                                       MetaEventPtr* patch);

    // Data compared position by position, values by their type and exact exchange form. The patch
    // row holds clones of the target's values with a mark each (value_mark); a table patch holds
    // the rows that differ (their `version` 8) and no columns; a data-set patch the tables that do.
    static DataVersion diff_data_set(const DataSetModelPtr& source, const DataSetModelPtr& target,
                                     DataSetModelPtr* patch);
    static DataVersion diff_data_table(const TableModelPtr& source, const TableModelPtr& target,
                                       TableModelPtr* patch);
    static DataVersion diff_data_row(const RowModelPtr& source, const RowModelPtr& target, RowModelPtr* patch);

    // The mark (1 or 8) of value `index` of a patch row; Initial for any other row or place.
    static DataVersion value_mark(const RowModelPtr& patch_row, std::size_t index);
};

} // namespace Tavrin::Verdane::Transform
