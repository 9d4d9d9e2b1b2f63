#pragma once

#include "Providers/Contract/BulkRows.hpp"

#include <cstdint>
#include <string>

namespace Tavrin::Providers::Contract {

// A driver that runs one prepared statement for many rows in one round trip: the server reads
// typed values instead of parsing a literal per value. Found on a provider by dynamic_cast.
class IBulkExecutor {
public:
    virtual ~IBulkExecutor() = default;
    // Whether execute_bulk can be used on this connection now (false when not open).
    virtual bool get_supports_bulk() = 0;
    // Prepares `statement` (one statement with a placeholder per column of `rows`) and runs it
    // once for every row of `rows`; returns the affected-row count. A failure is the whole call's:
    // which rows took effect is not reported, so callers run it where they can undo it (a
    // savepoint). Throws Tavrin::Error like the provider's other operations.
    virtual std::int64_t execute_bulk(const std::string& statement, const BulkRows& rows) = 0;
};

} // namespace Tavrin::Providers::Contract
