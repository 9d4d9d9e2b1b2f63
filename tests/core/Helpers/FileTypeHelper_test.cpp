/*
 * Checks how a JSON table of signatures is loaded and then used to name the MIME type of a byte
 * buffer. Small inline tables pin down the matching rules, a fixture with its own log folder
 * covers tables that fail to load, and the last tests read a registered resource and the table
 * from the checkout. A signature is written as a decimal offset, a comma and the expected bytes in
 * hex.
 */
#include "core/Helpers/FileTypeHelper.hpp"

#include "core/Foundation/LoggingService.hpp"
#include "core/Foundation/Services.hpp"
#include "core/Supports/Log/LogManager.hpp"
#include "tests/core/Helpers/TestBundle.hpp"
#include "tests/core/Supports/Log/LogFixtures.hpp"

#include <gtest/gtest.h>

using Tavrin::Verdane::Helpers::FileTypeHelper;
using Bytes = std::vector<unsigned char>;

namespace {

std::string guess(const FileTypeHelper& h, const Bytes& b) { return h.guess_file_type(b.data(), b.size()); }

// Appends zero bytes, since a buffer that ends exactly where the signature ends does not match.
Bytes with_tail(Bytes head, size_t extra) {
    head.resize(head.size() + extra, 0);
    return head;
}

// Load failures go to the main log: each test starts logging into a folder of its own.
class FileTypeLoadFailure : public ::testing::Test {
protected:
    void SetUp() override {
        namespace V = Tavrin::Verdane;
        auto& services = V::Foundation::Services::get_singleton();
        // The service container is a singleton that outlives each test, so the log manager is
        // registered only if an earlier test has not done it already.
        if (!services.has<V::Contracts::Log::ILogManager>())
            services.register_type<V::Contracts::Log::ILogManager, V::Supports::Log::LogManager>();
        V::Foundation::LoggingService::initialize("org.gnome.Tavrin", V::Contracts::Log::LogLevel::PLAIN,
                                                  dir_.file("logs"), 1048576);
    }
    // Logging stops here, before the fixture's destruction removes dir_, which holds the log
    // files.
    void TearDown() override { Tavrin::Verdane::Foundation::LoggingService::shutdown(); }
    std::string main_log() const { return Tavrin::TestSupport::read_file(dir_.file("logs/org.gnome.Tavrin-000.log")); }

private:
    Tavrin::TestSupport::TempDir dir_;
};

} // namespace

TEST(FileTypeHelper, MatchingRules) {
    auto h = FileTypeHelper::from_json(R"({
        "first": {"mime": "a/first", "signs": ["0,4142", "2,4344"]},
        "lower": {"mime": "a/lower", "signs": ["0,6162"]},
        "odd":   {"mime": "a/odd",   "signs": ["0,616"]},
        "bad":   {"mime": "a/bad",   "signs": ["x,7A", "7A", "-1,7A", 5]},
        "nomime": {"signs": ["0,7071"]},
        "skipped": "not an object",
        "later": {"mime": "a/later", "signs": ["0,4142"]}
    })");
    // Seven names go in and six entries come out: "skipped" is dropped because its value is not an
    // object. An entry with unusable signatures or without a MIME type still counts. Entries keep
    // the order of the document, which is why index 3 is "bad".
    ASSERT_EQ(h.entries().size(), 6u);
    EXPECT_EQ(h.entries()[3].signs.size(), 3u);  // non-text signatures are not kept
    struct Case { Bytes data; std::string mime; };
    const Case cases[] = {
        {{'A', 'B'}, "unknown/unknown"},          // must be longer than the signature
        {{'A', 'B', 0}, "a/first"},               // first match wins over "later"
        {{0, 0, 'C', 'D'}, "unknown/unknown"},
        {{0, 0, 'C', 'D', 0}, "a/first"},         // second signature, at an offset
        {{'a', 'b', 0}, "a/lower"},               // lower-case hex in the table would never match
        {{'a', 'a', 0}, "unknown/unknown"},
        {{'z', 0, 0}, "unknown/unknown"},         // malformed signatures are skipped
        {{'p', 'q', 0}, ""},                      // an entry without "mime"
        {{}, "unknown/unknown"},
    };
    // For A, B, 0 the signature "0,4142" covers bytes 0 and 1, and the third byte makes the buffer
    // long enough. For 0, 0, C, D the signature "2,4344" ends at byte 4, so four bytes fail and
    // five match.
    for (const auto& c : cases) EXPECT_EQ(guess(h, c.data), c.mime);
    // A null pointer gives the unknown type even when the size claims five bytes.
    EXPECT_EQ(h.guess_file_type(nullptr, 5), "unknown/unknown");
}

TEST_F(FileTypeLoadFailure, UnreadableTablesLeaveItEmpty) {
    struct Case { const char* json; const char* warning; };
    const Case cases[] = {
        {"[1, 2]", "*FileTypeHelper.cpp:*: Failed to load and get file type json root object.*"},
        {"{}", "*FileTypeHelper.cpp:*: Root object is empty object*"},
    };
    for (const auto& c : cases) {
        // These two tables are valid JSON with nothing usable at the root, and they are reported
        // as GLib warnings. Each expectation must be in place before from_json runs.
        g_test_expect_message(nullptr, G_LOG_LEVEL_WARNING, c.warning);
        auto h = FileTypeHelper::from_json(c.json);
        g_test_assert_expected_messages();
        EXPECT_TRUE(h.entries().empty()) << c.json;
    }
    // Text that does not parse raises no exception to the caller: the table stays empty and the
    // parser's message goes to the main log.
    auto h = FileTypeHelper::from_json("{not json");
    EXPECT_TRUE(h.entries().empty());
    // With no entries even a complete PNG header stays unknown, so a failed load leaves an object
    // that can still be called.
    EXPECT_EQ(guess(h, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0}), "unknown/unknown");
    EXPECT_NE(main_log().find("load file type info failed: [json.exception.parse_error"), std::string::npos)
        << main_log();
}

TEST_F(FileTypeLoadFailure, MissingResource) {
    auto h = FileTypeHelper::from_resource("/app/settings/no-such-table.json");
    EXPECT_TRUE(h.entries().empty());
    EXPECT_NE(main_log().find("load file type info failed: The resource at "), std::string::npos) << main_log();
}

TEST(FileTypeHelper, ReadsARegisteredResource) {
    const std::string json = R"({"png": {"mime": "image/png", "signs": ["0,89504E470D0A1A0A"]}})";
    GResource* res = Tavrin::TestSupport::register_bundle("/test-ft/settings/extensions.json", json);
    ASSERT_TRUE(res);
    auto h = FileTypeHelper::from_resource("/test-ft/settings/extensions.json");
    // The bundle goes away before the entries are used, so the helper must hold its own copy of
    // the table. Doing it ahead of the assertions also keeps a failure from leaving the bundle
    // registered.
    Tavrin::TestSupport::unregister_bundle(res);
    ASSERT_EQ(h.entries().size(), 1u);
    EXPECT_EQ(guess(h, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0}), "image/png");
}

TEST(FileTypeHelper, BundledTable) {
    auto h = FileTypeHelper::from_json(
        Tavrin::TestSupport::file_bytes(Tavrin::TestSupport::checkout_file("application/resources/settings/extensions.json")));
    // The count and the two end names pin the table's size and order; adding or moving entries at
    // the ends means updating them.
    ASSERT_EQ(h.entries().size(), 151u);
    EXPECT_EQ(h.entries().front().name, "txt");
    EXPECT_EQ(h.entries().back().name, "avi");
    const Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The marker sits at offset 257 and is 5 bytes long, so it ends at 262. A buffer of 263 bytes
    // is the shortest that matches, and 262 is one too short.
    Bytes tar(263, 0);
    std::copy_n("ustar", 5, tar.begin() + 257);
    struct Case { const char* what; Bytes data; const char* mime; };
    // The first matching entry in table order decides, so general headers get the type of
    // whichever entry comes first: the RIFF header reads as audio/qcelp. Reordering the table can
    // change these results.
    const Case cases[] = {
        {"png signature alone", png, "unknown/unknown"},
        {"png and one byte", with_tail(png, 1), "image/png"},
        {"MZ executable", {0x4D, 0x5A, 0x90}, "application/cpl+xml"},
        {"tar header", tar, "application/x-tar"},
        {"tar header one byte short", Bytes(tar.begin(), tar.end() - 1), "unknown/unknown"},
        {"FF D8", {0xFF, 0xD8}, "unknown/unknown"},
        {"FF D8 FF", {0xFF, 0xD8, 0xFF}, "image/jpeg"},
        {"empty", {}, "unknown/unknown"},
        {"zip", with_tail({'P', 'K', 3, 4, 20, 0, 6, 0}, 8), "application/oxps"},
        {"epub", with_tail({'P', 'K', 3, 4, 10, 0, 2, 0}, 8), "application/epub+zip"},
        {"RIFF", with_tail({'R', 'I', 'F', 'F'}, 8), "audio/qcelp"},
        {"PDF", with_tail({'%', 'P', 'D', 'F', '-'}, 4), "application/pdf"},
        {"GIF89a", with_tail({'G', 'I', 'F', '8', '9', 'a'}, 4), "image/gif"},
        {"UTF-8 BOM", {0xEF, 0xBB, 0xBF, 'x'}, "text/plain"},
        {"zeros", Bytes(64, 0), "unknown/unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(guess(h, c.data), c.mime) << c.what;
}
