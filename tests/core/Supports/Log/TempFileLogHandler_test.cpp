/*
 * Tests a log handler that writes to a private temporary file, working on real files on disk. A
 * test constructs a handler, calls initialize() with a name to create the file, publishes lines
 * and then compares what recent() returns, or what the file at get_path() holds. File and folder
 * modes are read through a helper that gives -1 once the path is gone, so the same check shows
 * both privacy and removal.
 */
#include "core/Supports/Log/SimpleFormatter.hpp"
#include "core/Supports/Log/TempFileLogHandler.hpp"
#include "tests/core/Supports/Log/LogFixtures.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>
#include <memory>

using namespace Tavrin;
using namespace Tavrin::Verdane::Supports::Log;

TEST(TempFileLogHandler, RecentReturnsEverythingAndWritingGoesOnAtTheEnd) {
    TempFileLogHandler h;
    h.initialize("conn-1");
    // The expected texts equal the published ones, so with this formatter the newlines have to be
    // in the messages.
    h.set_formatter(std::make_shared<TestSupport::RawFormatter>());
    for (const char* line : {"one\n", "two\n", "three\n"}) h.publish(LogLevel::PLAIN, "", "", line);
    EXPECT_EQ(h.recent(-1), "one\ntwo\nthree\n");
    // Written after a read, this shows that recent() does not move the place where the next line
    // lands.
    h.publish(LogLevel::RISKY, "", "", "four\n");
    EXPECT_EQ(h.recent(-1), "one\ntwo\nthree\nfour\n");
    EXPECT_EQ(TestSupport::read_file(h.get_path()), "one\ntwo\nthree\nfour\n");
}

TEST(TempFileLogHandler, WritesSimpleLinesUpToItsThreshold) {
    TempFileLogHandler h;
    EXPECT_NE(std::dynamic_pointer_cast<SimpleFormatter>(h.get_formatter()), nullptr);
    h.initialize("conn-1");
    h.publish(LogLevel::PLAIN, "MariaDB", "prod", "SQL: SELECT 1");
    h.publish(LogLevel::DEBUG, "MariaDB", "prod", "dropped");
    const auto lines = TestSupport::lines_of(h.recent(-1));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(" SQL: SELECT 1")) << lines[0];
    EXPECT_EQ(lines[0].find("MariaDB"), std::string::npos);
}

TEST(TempFileLogHandler, FileIsPrivateAndGoesAwayOnClose) {
    TempFileLogHandler h;
    h.initialize("2f0e-uuid");
    // Taken before close(), because the later checks need the path of a file that is gone by then.
    const std::string path = h.get_path();
    const std::string folder = std::filesystem::path(path).parent_path().string();
    EXPECT_TRUE(std::filesystem::path(path).filename().string().starts_with("2f0e-uuid-")) << path;
    EXPECT_TRUE(path.ends_with(".log")) << path;
    EXPECT_EQ(TestSupport::mode_of(path), 0600);
    EXPECT_EQ(TestSupport::mode_of(folder), 0700);

    h.publish(LogLevel::PLAIN, "", "", "secret-ish");
    h.close();
    EXPECT_EQ(TestSupport::mode_of(path), -1);
    EXPECT_EQ(TestSupport::mode_of(folder), -1); // its last file is gone
    EXPECT_EQ(h.recent(-1), "");
    h.publish(LogLevel::PLAIN, "", "", "after close"); // no file: dropped
}

TEST(TempFileLogHandler, EachHandlerHasItsOwnFileInOneFolder) {
    TempFileLogHandler a, b;
    a.initialize("same");
    b.initialize("same");
    EXPECT_NE(a.get_path(), b.get_path());
    EXPECT_EQ(std::filesystem::path(a.get_path()).parent_path(), std::filesystem::path(b.get_path()).parent_path());
    // With b's file still there the folder must outlive this close, hence 0700 below and not -1.
    a.close();
    EXPECT_EQ(TestSupport::mode_of(std::filesystem::path(b.get_path()).parent_path().string()), 0700);
}

TEST(TempFileLogHandler, NameCannotLeaveThePrivateFolder) {
    TempFileLogHandler h;
    h.initialize("../../etc/x y");
    ASSERT_FALSE(h.get_path().empty());
    const auto file = std::filesystem::path(h.get_path());
    // Slashes and the space become underscores and dots stay, so the name is one path component.
    EXPECT_TRUE(file.filename().string().starts_with(".._.._etc_x_y-")) << file;
    EXPECT_TRUE(file.parent_path().filename().string().starts_with("tavrin-logs-")) << file;
}
