#pragma once

// Many rows for one prepared statement, sent in one round trip (IBulkExecutor::execute_bulk).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tavrin::Providers::Contract {

// How a column's values travel. Integers go as numbers: a text '0' is not the number 0 for every
// column type (YEAR reads the text as 2000). Bytes go as binary, never converted between
// character sets; text is converted from the session's character set as a literal would be.
enum class BulkKind : std::uint8_t { integer, unsigned_integer, text, bytes };

enum class BulkIndicator : std::uint8_t { value, null, default_value };

struct BulkCell {
    // An integer's bits, or the offset of the cell's bytes in BulkRows::data.
    std::uint64_t value = 0;
    std::uint32_t length = 0;
    BulkIndicator indicator = BulkIndicator::value;
};

struct BulkRows {
    std::vector<BulkKind> kinds; // one per placeholder
    std::vector<BulkCell> cells; // row after row
    std::string data;            // the bytes of text and bytes cells

    std::size_t rows() const { return kinds.empty() ? 0 : cells.size() / kinds.size(); }
    void clear() {
        cells.clear();
        data.clear();
    }
};

} // namespace Tavrin::Providers::Contract
