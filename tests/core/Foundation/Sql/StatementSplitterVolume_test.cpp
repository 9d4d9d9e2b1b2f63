// Splitting a large generated script: memory must not grow with the script, and a statement far
// longer than the pieces it arrives in must still be read in linear time.
#include "core/Foundation/Sql/StatementSplitter.hpp"
#include "tests/core/Foundation/Sql/PieceReader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>

using Tavrin::Verdane::Foundation::Sql::StatementSplitter;

namespace {

// Peak resident memory of this process in KiB.
long peak_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// A dump-like script of `total` bytes: INSERTs with quoted texts, comments and now and then a
// routine between DELIMITER lines, handed out in pieces as a file read would.
class ScriptSource {
public:
    explicit ScriptSource(std::size_t total) : total_(total) {}

    std::size_t read(char* buf, std::size_t size) {
        std::size_t n = 0;
        while (n < size && produced_ < total_) {
            if (pending_.empty()) next_statement();
            const std::size_t take = std::min({size - n, pending_.size() - offset_, total_ - produced_});
            pending_.copy(buf + n, take, offset_);
            offset_ += take;
            n += take;
            produced_ += take;
            if (offset_ == pending_.size()) {
                pending_.clear();
                offset_ = 0;
            }
        }
        return n;
    }
    std::size_t statements() const { return statements_; }

private:
    void next_statement() {
        ++statements_;
        if (statements_ % 500 == 0) {
            pending_ = "DELIMITER $$\nCREATE PROCEDURE p" + std::to_string(statements_) +
                       "() BEGIN IF 1 THEN SELECT 'a;b'; END IF; END$$\nDELIMITER ;\n";
            return;
        }
        pending_ = "-- row block " + std::to_string(statements_) + "; with a delimiter in a comment\nINSERT INTO `t` VALUES ";
        for (int i = 0; i < 40; ++i) {
            if (i) pending_ += ',';
            pending_ += "(" + std::to_string(i) + ",'it''s; \\'quoted\\' /* text */',\"x;y\",0x3B3B,NULL)";
        }
        pending_ += ";\n";
    }

    std::size_t total_;
    std::size_t produced_ = 0;
    std::size_t statements_ = 0;
    std::string pending_;
    std::size_t offset_ = 0;
};

} // namespace

TEST(StatementSplitterVolume, SplitsALargeScriptInMemoryIndependentOfItsSize) {
    constexpr std::size_t kTotal = 200u << 20;
    ScriptSource source(kTotal);
    const long before = peak_kib();
    std::size_t count = 0;
    std::size_t longest = 0;
    const auto start = std::chrono::steady_clock::now();
    StatementSplitter::split_stream([&](char* buf, std::size_t size) { return source.read(buf, size); },
                                    [&](std::string&& s) {
                                        ++count;
                                        longest = std::max(longest, s.size());
                                        return true;
                                    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long grown = peak_kib() - before;
    std::cout << "split " << (kTotal >> 20) << " MB in " << seconds << " s: " << (kTotal >> 20) / seconds
              << " MB/s, peak memory grew by " << grown << " KiB\n";
    // Every generated statement came out (the last may be cut by the size limit), none merged.
    EXPECT_GE(count + 1, source.statements() - source.statements() / 500);
    EXPECT_LT(longest, 4096u);
    EXPECT_LT(grown, 8 * 1024); // a few pieces of input, not the script
}

TEST(StatementSplitterVolume, ReadsAStatementLongerThanManyPiecesWhole) {
    // A 16 MB literal and a 16 MB comment arriving in 4 KiB pieces; their speed is measured by the
    // split benchmark (tavrin-split-bench), not here.
    const std::string body(16u << 20, 'x');
    const std::string script = "SELECT '" + body + "';/*" + body + "*/SELECT 1;";
    std::vector<std::size_t> sizes;
    StatementSplitter::split_stream(Tavrin::TestSupport::PieceReader(script, 4096), [&](std::string&& s) {
        sizes.push_back(s.size());
        return true;
    });
    EXPECT_EQ(sizes, (std::vector<std::size_t>{body.size() + 9, body.size() + 4 + 8}));
}
