/*
 * Checks loading, saving and streaming of string and byte values against real files, along with
 * the text form of bytes. A load or save is started with a callback, and its outcome, good or bad,
 * is held in a result object that the matching finish call turns into a return or an exception.
 * The await helper joins the two by running the main loop until the callback has delivered that
 * result. Each file test works in its own temporary folder, removed afterwards.
 */
#include "Providers/Contract/ValueBinary.hpp"
#include "Providers/Contract/ValueBlob.hpp"
#include "Providers/Contract/ValueString.hpp"
#include "Providers/Contract/Error.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <giomm/init.h>
#include <giomm/outputstream.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace Tavrin::Providers::Contract;
using Tavrin::TestSupport::run_main_loop_until;
namespace fs = std::filesystem;

namespace {

class ValueFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // g_mkdtemp writes the final name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/tavrin-value-file-XXXXXX";
        ASSERT_NE(g_mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // Runs after a failed test body too, so large files do not pile up.
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Binary mode and an explicit length keep zeros and line feeds as they are. The stream is a
    // temporary, so the file is flushed and closed before the caller goes on.
    static void put(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Whether the file holds exactly `bytes`, read in slices: a 64 MiB copy per check would cost
    // more than the code under test.
    static bool holds(const std::string& file, const std::string& bytes) {
        // The loop below reads no further than the expected length, so only this check notices
        // extra bytes at the end. A missing file makes file_size throw.
        if (fs::file_size(file) != bytes.size()) return false;
        std::ifstream in(file, std::ios::binary);
        std::string slice(1u << 20, '\0');
        for (std::size_t at = 0; at < bytes.size(); at += slice.size()) {
            // The last slice may be shorter: 1500 bytes take one round of 1500, 64 MiB takes 64
            // full rounds, and empty content takes none.
            const auto n = std::min(slice.size(), bytes.size() - at);
            if (!in.read(slice.data(), static_cast<std::streamsize>(n))) return false;
            if (std::memcmp(slice.data(), bytes.data() + at, n) != 0) return false;
        }
        return true;
    }

    // Starts an operation and runs the main loop until its completion; returns the result.
    template <class Start>
    static ValueFileResultPtr await(Start start) {
        ValueFileResultPtr result;
        start([&result](const ValueFileResultPtr& r) { result = r; });
        // The callback arrives through the main loop, so nothing would complete without running
        // it. After 60 seconds the expectation fails and the result returned is null.
        EXPECT_TRUE(run_main_loop_until([&] { return result != nullptr; }, std::chrono::seconds(60)));
        return result;
    }

    fs::path dir_;
};

// Builds the content for a label; a label other than the two tested here gives the 64 MiB text.
std::string contents_of(const std::string& kind) {
    if (kind == "empty") return {};
    if (kind == "1500 bytes with zeros") {
        std::string s(1500, '\0');
        // Zeros fall on each seventh byte and the rest count up to 250: index 8 gives 8, index 252
        // gives 0 and index 253 gives 2.
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i % 7 == 0 ? 0 : i % 251);
        return s;
    }
    std::string s(64u << 20, 'x'); // 64 MiB, no final line feed
    // Scatters other byte values through the text, including zeros and bytes that are not valid
    // UTF-8 on their own: index 0 gives 0 and index 4093 gives 253.
    for (std::size_t i = 0; i < s.size(); i += 4093) s[i] = static_cast<char>(i % 256);
    return s;
}

} // namespace

// Loading and saving keep the bytes exactly, for text and for bytes. The large file comes first:
// saving over an existing file syncs it to disk before the rename, which costs seconds for 64 MiB
// on a busy disk; the smaller files that follow still take that path (and must shrink the file).
TEST_F(ValueFileTest, RoundTripsAreByteExact) {
    for (std::string kind : {"64 MiB", "1500 bytes with zeros", "empty"}) {
        SCOPED_TRACE(kind);
        const std::string data = contents_of(kind);
        put(path("in"), data);

        // Starts with other content, so that loading an empty file must visibly clear it.
        auto text = std::make_shared<ValueString>("before");
        auto loaded = await([&](auto cb) { text->load(path("in"), cb); });
        ASSERT_TRUE(loaded);
        EXPECT_NO_THROW(ValueString::load_finish(loaded));
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a mismatch.
        EXPECT_TRUE(text->get_itsvalue() == data);
        auto saved = await([&](auto cb) { text->save(path("text-out"), cb); });
        EXPECT_NO_THROW(ValueString::save_finish(saved));
        EXPECT_TRUE(holds(path("text-out"), data));

        auto bytes = std::make_shared<ValueBlob>();
        loaded = await([&](auto cb) { bytes->load(path("in"), cb); });
        EXPECT_NO_THROW(ValueBinary::load_finish(loaded));
        // Loading an empty file has to leave an empty byte array, not an absent one.
        ASSERT_TRUE(bytes->get_itsvalue());
        EXPECT_EQ(bytes->get_itsvalue()->size(), data.size());
        EXPECT_EQ(std::memcmp(data.data(), bytes->get_itsvalue()->data(), data.size()), 0);
        saved = await([&](auto cb) { bytes->save(path("bytes-out"), cb); });
        EXPECT_NO_THROW(ValueBinary::save_finish(saved));
        EXPECT_TRUE(holds(path("bytes-out"), data));
    }
}

TEST_F(ValueFileTest, MissingFileLeavesTheValueAndIsNoError) {
    auto text = std::make_shared<ValueString>("kept");
    auto r = await([&](auto cb) { text->load(path("absent"), cb); });
    // A missing file does not throw, so a caller that must know whether anything was loaded cannot
    // rely on an exception here.
    EXPECT_NO_THROW(ValueString::load_finish(r));
    EXPECT_EQ(text->to_string(), "kept");

    auto bytes = std::make_shared<ValueBinary>(Bytes{1, 2, 3});
    r = await([&](auto cb) { bytes->load(path("absent"), cb); });
    EXPECT_NO_THROW(ValueBinary::load_finish(r));
    EXPECT_EQ(bytes->to_bytes(), (Bytes{1, 2, 3}));
}

TEST_F(ValueFileTest, FailuresReachTheFinishCall) {
    auto text = std::make_shared<ValueString>("x");
    // Starting the save does not throw; the error travels in the result until save_finish raises
    // it, with GLib's own domain and code kept.
    auto r = await([&](auto cb) { text->save(path("no-such-folder/out"), cb); });
    try {
        ValueString::save_finish(r);
        ADD_FAILURE() << "saving into a missing folder succeeded";
    } catch (const Tavrin::Error& e) {
        EXPECT_EQ(e.domain(), "g-io-error-quark");
        EXPECT_EQ(e.code(), G_IO_ERROR_NOT_FOUND);
    }
    // A folder is no file to load; the value stays as it was.
    r = await([&](auto cb) { text->load(dir_.string(), cb); });
    EXPECT_THROW(ValueString::load_finish(r), Tavrin::Error);
    EXPECT_EQ(text->to_string(), "x");
}

TEST_F(ValueFileTest, WriteSendsAllBytesToAStream) {
    // The wrapper classes have to be registered before Glib::wrap can build one.
    Gio::init();
    GOutputStream* mem = g_memory_output_stream_new_resizable();
    // The wrapper takes over the only reference, so mem stays valid as long as stream does and
    // needs no unref.
    auto stream = Glib::wrap(mem);
    ValueBinary v(Bytes{'a', 0, 'b'});
    // The count includes the zero byte, which must not end the write early.
    EXPECT_EQ(v.write(stream), 3);
    ASSERT_TRUE(g_output_stream_close(mem, nullptr, nullptr));
    auto* m = G_MEMORY_OUTPUT_STREAM(mem);
    ASSERT_EQ(g_memory_output_stream_get_data_size(m), 3u);
    EXPECT_EQ(std::memcmp(g_memory_output_stream_get_data(m), "a\0b", 3), 0);
    // A closed stream reports its error to the caller.
    EXPECT_THROW(v.write(stream), Tavrin::Error);
}

TEST(ValueBinaryText, ShowsTextOrUnambiguousHexadecimal) {
    // Bytes containing a zero are shown as hexadecimal, while the two bytes of a UTF-8 letter stay
    // text. Bytes that themselves spell "0x41" are encoded once more, or parse would turn them
    // into the single byte 0x41.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{'h', 'e', 'l', 'l', 'o'}, "hello"},
        {{0x00, 0xFF}, "0x00FF"},
        {{0xFF, 0x00}, "0xFF00"},
        {{'a', 0, 'b'}, "0x610062"},
        {{0xC3, 0xBC}, "\xC3\xBC"},
        {{'0', 'x', '4', '1'}, "0x30783431"},
        {{}, ""},
    };
    for (const auto& [bytes, text] : cases) {
        ValueBinary v(bytes);
        EXPECT_EQ(v.to_string(), text);
        EXPECT_EQ(ValueBinary::parse(text), bytes) << text;
    }
    // Made without bytes, the value holds no array at all, yet its readers give empty results
    // instead of failing.
    ValueBinary none;
    EXPECT_FALSE(none.get_itsvalue());
    EXPECT_EQ(none.to_string(), "");
    EXPECT_EQ(none.to_hexadecimal(), "");
    EXPECT_TRUE(none.to_bytes().empty());
    // Unlike to_string, to_hexadecimal adds no 0x in front.
    EXPECT_EQ(ValueBinary(Bytes{0xAB, 0x01}).to_hexadecimal(), "AB01");
    EXPECT_EQ(ValueBlob(Bytes{1}).clone()->get_name(), "blob");
}
