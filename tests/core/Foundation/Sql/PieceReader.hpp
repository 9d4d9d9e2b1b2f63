#pragma once

// Hands out a text in pieces of at most `piece` bytes, as a file read does, for the splitter's
// stream reading.

#include <algorithm>
#include <cstddef>
#include <string>

namespace Tavrin::TestSupport {

class PieceReader {
public:
    PieceReader(const std::string& text, std::size_t piece) : text_(text), piece_(piece) {}

    std::size_t operator()(char* buf, std::size_t size) {
        const std::size_t n = std::min({size, piece_, text_.size() - at_});
        text_.copy(buf, n, at_);
        at_ += n;
        return n;
    }

private:
    const std::string& text_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

} // namespace Tavrin::TestSupport
