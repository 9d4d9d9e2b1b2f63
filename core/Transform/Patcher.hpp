#pragma once

#include "Providers/Contract/DataVersion.hpp"

#include <memory>

namespace Tavrin::Verdane::MetaModel { class MetaTable; }

namespace Tavrin::Verdane::Transform {

using Providers::Contract::DataVersion;

// Compares two tables and marks what differs, for the DDL builder's patch_table.
//
// `source` is the table as the server has it, `target` the table as wanted. The answer is
// Identical (1) when their JSON forms are equal, else Update (8) with a patch: a new table named
// like the target whose lists hold the compared children themselves (not copies), each carrying
// its mark (1 unchanged, 2 drop, 4 add, 8 change), whose options hold only what changed or was
// added, and "COMMENT" when the comments differ. Both inputs' children are re-marked, so a second
// comparison needs fresh (mark-free) inputs. Without `sensitive`, the target's database and schema
// names are read as the source's.
//
// Columns are paired by name, except a target column whose `original` names a column of the
// source: that is the same column renamed (written CHANGE COLUMN, which keeps its data). Columns
// come in the target's order with the dropped ones last, so a statement built from the patch
// moves them in order. Indexes, keys, checks, triggers and rules are paired by name and kind.
class Patcher {
public:
    using MetaTablePtr = std::shared_ptr<MetaModel::MetaTable>;

    // Returns Initial (0) only when an argument is missing; `patch` may be null.
    static DataVersion diff_meta_table(const MetaTablePtr& source, const MetaTablePtr& target, bool sensitive,
                                       MetaTablePtr* patch);
};

} // namespace Tavrin::Verdane::Transform
