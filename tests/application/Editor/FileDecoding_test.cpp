// Finding where a file stops being text of an encoding: the byte, line and column of the first
// byte that does not decode, across read chunks and at the end of the file.
#include "application/Editor/FileDecoding.hpp"

#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace FileDecodingTest {

using Tavrin::Editor::find_undecodable;

namespace {

std::string write(const Tavrin::TestSupport::TempDir& dir, const std::string& bytes) {
    const std::string path = (dir.path / "file.sql").string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

} // namespace

TEST(FileDecoding, FindsTheFirstByteThatDoesNotDecode) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string charset;
        bool found;
        std::uint64_t byte;
        unsigned line, column;
    };
    const std::string big(200000, 'x'); // more than one read chunk
    const Case cases[] = {
        {"valid UTF-8", "select 'é';\n", "UTF-8", false, 0, 0, 0},
        {"Latin-1 read as UTF-8", "select 1;\nselect 'caf\xe9';\n", "UTF-8", true, 21, 2, 12},
        {"after CR LF and CR lines", "a\r\nb\rc\xff", "UTF-8", true, 6, 3, 2},
        {"after multi-byte characters", "\xc3\xa9\xc3\xa9\x80", "UTF-8", true, 4, 1, 3},
        {"character cut at the end", "ab\xe2\x82", "UTF-8", true, 2, 1, 3},
        {"Latin-1 read as Latin-1", "caf\xe9\n", "ISO-8859-1", false, 0, 0, 0},
        {"UTF-16 with an odd byte", std::string("a\0b\0c", 5), "UTF-16LE", true, 4, 1, 3},
        {"valid past a chunk boundary", big + "\xc3\xa9" + big, "UTF-8", false, 0, 0, 0},
        {"bad byte past a chunk boundary", big + "\n\xc3\xa9\xff", "UTF-8", true, 200003, 2, 2},
        {"empty file", "", "UTF-8", false, 0, 0, 0},
    };
    Tavrin::TestSupport::TempDir dir;
    for (const auto& c : cases) {
        const auto at = find_undecodable(write(dir, c.bytes), c.charset);
        ASSERT_EQ(at.has_value(), c.found) << c.name;
        if (!at) continue;
        EXPECT_EQ(at->byte, c.byte) << c.name;
        EXPECT_EQ(at->line, c.line) << c.name;
        EXPECT_EQ(at->column, c.column) << c.name;
    }
}

TEST(FileDecoding, NothingForAMissingFileOrAnUnknownCharset) {
    Tavrin::TestSupport::TempDir dir;
    EXPECT_FALSE(find_undecodable((dir.path / "missing.sql").string(), "UTF-8"));
    EXPECT_FALSE(find_undecodable(write(dir, "\xff"), "NO-SUCH-CHARSET"));
}

} // namespace FileDecodingTest
