/*
 * Checks the numbered log slices: which one a run starts in, when writing moves to the next and
 * what reaches the disk. Most tests write through a formatter that puts out the bare message, so
 * line lengths equal bytes in the file and the limits can be worked out by hand. initialize picks
 * or creates the slice and has to come before publish, which drops messages while no slice is
 * open. The results are read back from the folder and compared with the expected names and
 * contents.
 */
#include "Providers/Contract/Error.hpp"
#include "core/Supports/Log/DefaultFormatter.hpp"
#include "core/Supports/Log/SliceFileLogHandler.hpp"
#include "tests/core/Supports/Log/LogFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Tavrin;
using namespace Tavrin::Verdane::Supports::Log;
using TestSupport::TempDir;

namespace {

const std::string kName = "org.gnome.Tavrin";

// A line of exactly `length` bytes, its last one a line feed.
std::string line_of(std::size_t length, char fill) { return std::string(length - 1, fill) + "\n"; }

std::shared_ptr<SliceFileLogHandler> open_handler(const TempDir& dir, std::int64_t limit) {
    auto h = std::make_shared<SliceFileLogHandler>();
    h->initialize(kName, dir.path.string(), limit);
    // Replaced after initialize because the handler otherwise writes the default line, whose time
    // stamp and labels would upset the byte counts.
    h->set_formatter(std::make_shared<TestSupport::RawFormatter>());
    return h;
}

// A directory iterator promises no order, so the names are sorted before they are compared.
std::vector<std::string> slice_names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string slice(const TempDir& dir, int n) {
    char name[64];
    // Three digits are the least, not the most: 7 gives 007, while 1200 keeps all four.
    std::snprintf(name, sizeof name, "%s-%03d.log", kName.c_str(), n);
    return dir.file(name);
}

} // namespace

// With a limit of 100 and lines of 30 bytes, three lines make 90 and the fourth makes 120. That
// fourth line still belongs to slice 0, and the fifth opens slice 1. In the second row the sums
// are 9, 46 and 101, so the line of 52 bytes starts anew.
TEST(SliceFileLogHandler, RotatesOnceASliceExceedsTheLimit) {
    struct Case {
        std::int64_t limit;
        std::vector<std::size_t> lines;
        std::vector<std::vector<std::size_t>> slices; // line lengths each slice ends up with
    };
    const std::vector<Case> cases{
        // The line that takes a slice beyond the limit is its last one.
        {100, {30, 30, 30, 30, 30, 30, 30, 30, 30}, {{30, 30, 30, 30}, {30, 30, 30, 30}, {30}}},
        {100, {9, 37, 55, 52}, {{9, 37, 55}, {52}}},
        // Reaching the limit exactly is not beyond it.
        {100, {50, 50, 1, 1}, {{50, 50, 1}, {1}}},
        // A line longer than the limit still lands in the open slice.
        {100, {150, 10, 10}, {{150}, {10, 10}}},
        // No limit, no rotation.
        {0, {500, 500, 500}, {{500, 500, 500}}},
        {-1, {500, 500}, {{500, 500}}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto h = open_handler(dir, c.limit);
        std::vector<std::string> written;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            // Each line has its own letter, so lines that are swapped or lost show up even where
            // the lengths are equal.
            written.push_back(line_of(c.lines[i], static_cast<char>('a' + i)));
            h->publish(LogLevel::PLAIN, "SYS", "SYS", written.back());
        }
        h->close();

        // Runs on across the slices without a reset, because together they hold the written lines
        // in order and without gaps.
        std::size_t next = 0;
        for (std::size_t s = 0; s < c.slices.size(); ++s) {
            std::string expected;
            for (std::size_t k = 0; k < c.slices[s].size(); ++k) expected += written[next++];
            EXPECT_EQ(TestSupport::read_file(slice(dir, static_cast<int>(s))), expected)
                << "limit " << c.limit << ", slice " << s;
        }
        // Catches a stray extra slice, which the loop above would never look at.
        EXPECT_EQ(slice_names(dir).size(), c.slices.size()) << "limit " << c.limit;
    }
}

TEST(SliceFileLogHandler, FirstRunCreatesSliceZeroForTheUserOnly) {
    TempDir dir;
    auto h = open_handler(dir, 100);
    EXPECT_EQ(h->get_slice_number(), 0);
    // The slice is created by initialize, before any message, and starts empty.
    EXPECT_EQ(h->get_current_size(), 0);
    EXPECT_EQ(slice_names(dir), std::vector<std::string>{"org.gnome.Tavrin-000.log"});
    EXPECT_EQ(TestSupport::mode_of(slice(dir, 0)), 0600);
    // slice_path only builds a name; slice 7 does not exist.
    EXPECT_EQ(h->slice_path(7), slice(dir, 7));
}

TEST(SliceFileLogHandler, ARestartContinuesTheNumbering) {
    TempDir dir;
    {
        auto first = open_handler(dir, 100);
        // Four lines make 120 bytes and fill slice 000, so the fifth is alone in 001. There is no
        // close(): leaving the scope drops the only owner, and the second handler finds 30 bytes,
        // under the limit, and goes on to 60.
        for (int i = 0; i < 5; ++i) first->publish(LogLevel::PLAIN, "", "", line_of(30, 'x')); // 000 full, 001 begun
    }
    auto second = open_handler(dir, 100);
    second->publish(LogLevel::PLAIN, "", "", line_of(30, 'y'));
    second->close();
    EXPECT_EQ(slice_names(dir).size(), 2u);
    EXPECT_EQ(TestSupport::read_file(slice(dir, 1)), line_of(30, 'x') + line_of(30, 'y'));
}

TEST(SliceFileLogHandler, ExistingSlicesDecideWhereARunStarts) {
    struct Case {
        std::string what;
        std::vector<std::pair<std::string, std::size_t>> files; // name, size
        std::int64_t limit;
        int slice_written;
    };
    // The highest number counts, and gaps are not filled: 000 and 004 lead to 005, not 001. Its
    // size on disk then decides: 50 bytes are under 100 and the slice is continued, 150 are beyond
    // it and the next one opens. With no matching name, numbering starts at 000.
    const std::vector<Case> cases{
        {"last slice below the limit is continued",
         {{"org.gnome.Tavrin-000.log", 200}, {"org.gnome.Tavrin-001.log", 200}, {"org.gnome.Tavrin-002.log", 200},
          {"org.gnome.Tavrin-003.log", 200}, {"org.gnome.Tavrin-004.log", 50}},
         100, 4},
        {"last slice above the limit starts the next",
         {{"org.gnome.Tavrin-000.log", 200}, {"org.gnome.Tavrin-004.log", 150}}, 100, 5},
        {"no limit appends to the highest slice whatever its size", {{"org.gnome.Tavrin-003.log", 5000}}, 0, 3},
        {"other names do not count", {{"other-012.log", 0}}, 100, 0},
        {"a matching empty slice is continued", {{"org.gnome.Tavrin-012.log", 0}}, 100, 12},
        {"the id is matched as text, not as a pattern", {{"orgXgnomeXTavrin-050.log", 0}}, 100, 0},
        {"the whole name must match",
         {{"org.gnome.Tavrin-060.log.bak", 0}, {"x-org.gnome.Tavrin-070.log", 0}, {"org.gnome.Tavrin-08a.log", 0}},
         100, 0},
        {"numbers past 999 take more digits", {{"org.gnome.Tavrin-1200.log", 0}}, 100, 1200},
    };
    for (const auto& c : cases) {
        TempDir dir;
        for (const auto& [name, size] : c.files) TestSupport::write_file(dir.file(name), std::string(size, 'o'));
        auto h = open_handler(dir, c.limit);
        h->publish(LogLevel::PLAIN, "", "", "new\n");
        h->close();
        const std::string content = TestSupport::read_file(slice(dir, c.slice_written));
        // Only the end is compared, because a continued slice still holds its older bytes in
        // front.
        EXPECT_TRUE(content.ends_with("new\n")) << c.what;
    }
}

TEST(SliceFileLogHandler, ThresholdDecidesWhatIsWritten) {
    struct Case {
        LogLevel threshold, level;
        bool written;
    };
    // A threshold lets through its own level and the more pressing ones, in the order RISKY,
    // PLAIN, DEBUG.
    const Case cases[] = {
        {LogLevel::PLAIN, LogLevel::DEBUG, false}, {LogLevel::PLAIN, LogLevel::PLAIN, true},
        {LogLevel::PLAIN, LogLevel::RISKY, true},  {LogLevel::RISKY, LogLevel::RISKY, true},
        {LogLevel::RISKY, LogLevel::PLAIN, false}, {LogLevel::DEBUG, LogLevel::DEBUG, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto h = open_handler(dir, 100);
        h->set_threshold(c.threshold);
        h->publish(c.level, "", "", "line\n");
        h->close();
        EXPECT_EQ(TestSupport::read_file(slice(dir, 0)).empty(), !c.written)
            << "threshold " << static_cast<int>(c.threshold) << ", level " << static_cast<int>(c.level);
    }
}

TEST(SliceFileLogHandler, UsesTheDefaultLineAndWritesNothingAfterClose) {
    TempDir dir;
    SliceFileLogHandler h;
    EXPECT_EQ(h.get_threshold(), LogLevel::PLAIN);
    h.initialize(kName, dir.path.string(), 100);
    EXPECT_NE(std::dynamic_pointer_cast<DefaultFormatter>(h.get_formatter()), nullptr);
    // The message has no arguments and the labels hold percent signs; all of them have to be
    // written as they stand.
    h.publish(LogLevel::RISKY, "50%", "%s", Verdane::Contracts::Log::LogMessage("boom %d"));
    h.close();
    h.publish(LogLevel::RISKY, "SYS", "SYS", "late");
    const std::string text = TestSupport::read_file(slice(dir, 0));
    EXPECT_TRUE(text.ends_with(" [50%][%s][RISKY] boom %d\n")) << text;
    // A single line shows that "late", published after close, was dropped.
    EXPECT_EQ(TestSupport::lines_of(text).size(), 1u);
}

TEST(SliceFileLogHandler, InitializeFailsOnAMissingFolder) {
    TempDir dir;
    SliceFileLogHandler h;
    // The handler does not create its folder, so a caller has to make it first or catch the error.
    EXPECT_THROW(h.initialize(kName, dir.file("missing"), 100), Tavrin::Error);
    h.publish(LogLevel::RISKY, "", "", "nowhere"); // no slice: dropped, no crash
}

// PLAIN is the starting threshold, so setting it changes nothing and stays silent. The same
// formatter pointer set twice notifies once, which leaves two notifications for four calls, each
// carrying the name of what changed.
TEST(SliceFileLogHandler, NotifiesOnlyOnChange) {
    SliceFileLogHandler h;
    std::vector<std::string> notified;
    h.signal_notify().connect([&](const std::string& name) { notified.push_back(name); });
    h.set_threshold(LogLevel::PLAIN);
    h.set_threshold(LogLevel::DEBUG);
    auto f = std::make_shared<DefaultFormatter>();
    h.set_formatter(f);
    h.set_formatter(f);
    EXPECT_EQ(notified, (std::vector<std::string>{"threshold", "formatter"}));
}
