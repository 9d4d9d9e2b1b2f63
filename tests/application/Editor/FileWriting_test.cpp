// Writing a text file as the editor saves it: line ends made one kind across the pieces it is
// written in, the conversion to the file's encoding, an existing file replaced whole (its mode and
// a symbolic link kept), and failures that leave the old file as it was.
#include "application/Editor/FileWriting.hpp"

#include "Providers/Contract/Error.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace FileWritingTest {

using Tavrin::Editor::write_text_file;
namespace fs = std::filesystem;

namespace {

// Binary mode gives CR and LF back unchanged. A file that cannot be opened reads as an empty
// string, so a missing file shows up as a mismatch in the text comparison.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates a file that is already there. The stream is a temporary, so it is flushed and closed
// at the end of the statement, before the code under test opens the same path.
void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Counts the direct entries of the folder, a symbolic link as one. A temporary file left beside
// the target raises the number.
std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The cases about piece ends depend on this matching the writer's own size: with another value
// they would still pass but no longer meet a boundary.
constexpr std::size_t piece = 1 << 20; // what the writer converts at a time

} // namespace

TEST(FileWriting, WritesEveryLineEndAsChosenInTheChosenEncoding) {
    struct Case {
        const char* name;
        std::string text;
        const char* line_end;
        const char* charset;
        std::string bytes;
    };
    // One byte short of a piece, so that what follows straddles the boundary: with "\r\nb"
    // appended, the CR is byte 1048575, the last of the first piece, and the LF opens the second.
    const std::string before_piece_end(piece - 1, 'x');
    const Case cases[] = {
        {"mixed to LF", "a\r\nb\rc\nd", "\n", "UTF-8", "a\nb\nc\nd"},
        {"mixed to CR LF", "a\nb\r\nc\r", "\r\n", "UTF-8", "a\r\nb\r\nc\r\n"},
        {"mixed to CR", "a\r\nb\n\nc", "\r", "UTF-8", "a\rb\r\rc"},
        {"two CRs stay two line ends", "a\r\rb", "\n", "UTF-8", "a\n\nb"},
        {"paragraph separator ends a line", "a\u2029b", "\r\n", "UTF-8", "a\r\nb"},
        {"other three-byte characters kept", "\u20ac\u2028", "\n", "UTF-8", "\u20ac\u2028"},
        {"no line end added", "select 1;", "\n", "UTF-8", "select 1;"},
        {"empty", "", "\r\n", "UTF-8", ""},
        {"byte-order mark kept", "\ufeffa\n", "\r\n", "UTF-8", "\xef\xbb\xbf" "a\r\n"},
        {"Latin-1", "caf\u00e9\n", "\r\n", "ISO-8859-1", "caf\xe9\r\n"},
        {"UTF-16LE with its mark", "\ufeffs\n", "\n", "UTF-16LE", std::string("\xff\xfes\0\n\0", 6)},
        {"UTF-16BE", "s\n", "\r\n", "UTF-16BE", std::string("\0s\0\r\0\n", 6)},
        {"CR LF across two pieces", before_piece_end + "\r\nb", "\n", "UTF-8", before_piece_end + "\nb"},
        {"CR ending the last piece", before_piece_end + "x\r", "\r\n", "UTF-8", before_piece_end + "x\r\n"},
        {"paragraph separator across two pieces", before_piece_end + "\u2029b", "\n", "UTF-8", before_piece_end + "\nb"},
        {"a character across two pieces in UTF-16", "\u00e9" + before_piece_end + "\u00e9", "\n", "UTF-16LE",
         [&] {
             // The length is given because the text holds NUL bytes, at which a plain C string
             // would end. An ASCII x becomes the two bytes x and 0 in UTF-16LE.
             std::string out("\xe9\0", 2);
             for (std::size_t i = 0; i < before_piece_end.size(); ++i) out += std::string("x\0", 2);
             return out + std::string("\xe9\0", 2);
         }()},
    };
    Tavrin::TestSupport::TempDir dir;
    for (const auto& c : cases) {
        // The same path serves all cases, so from the second one on the write replaces the file of
        // the case before, and the folder must still hold one entry.
        const std::string path = dir.file("out.sql");
        EXPECT_NO_THROW(write_text_file(path, c.text, c.line_end, c.charset)) << c.name;
        // Comparing inside EXPECT_TRUE keeps a failure from printing strings of a megabyte.
        EXPECT_TRUE(read(path) == c.bytes) << c.name;
        EXPECT_EQ(entries(dir.path), 1u) << c.name << ": no temporary file left";
    }
}

TEST(FileWriting, ReplacesAnExistingFileKeepingItsModeAndLinks) {
    Tavrin::TestSupport::TempDir dir;
    const std::string path = dir.file("kept.sql"), link = dir.file("link.sql");
    write(path, "old");
    // Set explicitly, so that the umask of the test run has no say in the mode that must survive.
    chmod(path.c_str(), 0640);
    write_text_file(path, "new", "\n", "UTF-8");
    EXPECT_EQ(read(path), "new");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission bits with setuid, setgid and
    // sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Through a symbolic link the target is written and the link stays one.
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    write_text_file(link, "linked", "\n", "UTF-8");
    // is_symlink looks at the link itself. A writer that renamed its new file over the link would
    // leave a regular file here and the old text in the target.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(path), "linked");
    EXPECT_EQ(entries(dir.path), 2u);
}

TEST(FileWriting, AFailureLeavesTheOldFileWholeAndSaysWhy) {
    Tavrin::TestSupport::TempDir dir;
    const std::string old_text = "select 'old';\n";
    // Three whole pieces precede the euro sign, which Latin-1 lacks, so the conversion fails in
    // the fourth.
    const std::string big(3 * piece, 'x'); // a failure after pieces were written
    struct Case {
        const char* name;
        std::string path;
        std::string text;
        const char* charset;
        std::string message;
    };
    const Case cases[] = {
        {"not in the encoding", dir.file("kept.sql"), big + "\u20ac", "ISO-8859-1", "Invalid byte sequence in conversion input"},
        {"unknown encoding", dir.file("kept.sql"), "x", "NO-SUCH-CHARSET", "NO-SUCH-CHARSET"},
        {"a folder", dir.path.string(), "x", "UTF-8", "directory"},
        {"a missing folder", dir.file("missing/new.sql"), "x", "UTF-8", "No such file or directory"},
    };
    for (const auto& c : cases) {
        // Written anew for each case. Where the case aims at another path, this file is a
        // bystander that must stay untouched and alone in the folder.
        write(dir.file("kept.sql"), old_text);
        try {
            write_text_file(c.path, c.text, "\n", c.charset);
            // Does not end the test, so the checks of the old file below still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Tavrin::Error& e) {
            EXPECT_NE(e.message().find(c.message), std::string::npos) << c.name << ": " << e.message();
        }
        EXPECT_EQ(read(dir.file("kept.sql")), old_text) << c.name;
        EXPECT_EQ(entries(dir.path), 1u) << c.name << ": no temporary file left";
    }
}

} // namespace FileWritingTest
