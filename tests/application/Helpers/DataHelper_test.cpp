// Copies into files (from the resource bundle, over HTTP from a loopback server, from file URIs)
// and the search in a list of texts.
#include "services/Helpers/DataHelper.hpp"

#include "tests/support/MainLoop.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/TempDir.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

using Tavrin::Helpers::DataHelper;
namespace fs = std::filesystem;
using Tavrin::TestSupport::TempDir;

namespace {

using Tavrin::TestSupport::read_file;
using Tavrin::TestSupport::write_file;

// A tiny HTTP/1.0 server on a loopback port: "/picture" answers 200 with `body`, anything else 404.
class LoopbackServer {
public:
    // Leaves the port at zero, so the system picks a free one, and reads it back with getsockname.
    // The thread starts last, when the socket already listens and the port is known.
    explicit LoopbackServer(std::string body) : body_(std::move(body)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        listen(fd_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: the flag is set first, then shutdown wakes a thread blocked in accept,
    // which fails and ends serve(). The join comes before the members that the thread uses are
    // destroyed.
    ~LoopbackServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    // Serves one client at a time until accept fails or the stop flag is set.
    void serve() {
        while (!stop_) {
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[1024];
            ssize_t n;
            // A request may arrive in pieces, so this reads on until the blank line that ends the
            // headers, or until the client closes or a read fails.
            while (request.find("\r\n\r\n") == std::string::npos && (n = read(client, buffer, sizeof buffer)) > 0)
                request.append(buffer, static_cast<std::size_t>(n));
            // rfind with position 0 tests for a prefix. The blank after the path makes the match
            // exact, so "/picture2" gets a 404.
            const bool found = request.rfind("GET /picture ", 0) == 0;
            const std::string content = found ? body_ : "no such thing";
            const std::string reply = std::string(found ? "HTTP/1.0 200 OK" : "HTTP/1.0 404 Not Found") +
                                      "\r\nContent-Length: " + std::to_string(content.size()) +
                                      "\r\nConnection: close\r\n\r\n" + content;
            (void)!write(client, reply.data(), reply.size());
            close(client);
        }
    }

    std::string body_;
    int fd_ = -1;
    unsigned port_ = 0;
    // Atomic because the destructor sets it on the test's thread while the server thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Runs save_url_to_file to its completion on the main loop.
std::optional<bool> download(const std::string& url, const fs::path& target) {
    // Stays empty if the callback never ran within the 20 seconds. That equals neither true nor
    // false, so a hang fails either expectation instead of passing as a refused download.
    std::optional<bool> outcome;
    DataHelper::save_url_to_file(url, target.string(), [&outcome](const Tavrin::Verdane::AsyncResultPtr& result) {
        outcome = DataHelper::save_url_to_file_finish(result);
    });
    Tavrin::TestSupport::run_main_loop_until([&outcome] { return outcome.has_value(); }, std::chrono::seconds(20));
    return outcome;
}

} // namespace

TEST(DataHelper, FindStringListAnswersZeroForTheFirstItemAndForNoMatch) {
    const std::vector<std::string> list{"utf8mb4", "latin1", "utf16le", "utf16"};
    struct Case {
        std::vector<std::string> list;
        const char* text;
        int index;
    };
    // The search finds the first item that contains the text, with case respected. "16" gives 2
    // for utf16le, and "utf16" gives 2 as well, although item 3 is the exact match. "UTF8" matches
    // nothing and gives 0, the same answer as "utf8", which is in item 0.
    const Case cases[] = {
        {list, "utf8", 0}, {list, "latin", 1}, {list, "16", 2}, {list, "utf16", 2},
        {list, "ascii", 0}, {list, "", 0}, {{}, "utf8", 0}, {list, "UTF8", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DataHelper::find_string_list(c.list, c.text), c.index);
    }
}

TEST(DataHelper, ResourceCopyKeepsEveryByteAndAMissingResourceFails) {
    TempDir dir("tavrin-datahelper");
    const fs::path target = dir.path / "shortcut.json";
    // Earlier content must be replaced, not added to.
    write_file(target, "old content that is longer than nothing");
    ASSERT_TRUE(DataHelper::save_resource_to_file("/app/settings/shortcut.json", target.string()));
    // Reads the resource directly from GIO for comparison. The lookup returns a reference that
    // must be released, so the bytes are copied into `expected` first.
    GBytes* bytes = g_resources_lookup_data("/app/settings/shortcut.json", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    ASSERT_NE(bytes, nullptr);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    const std::string expected(data, size);
    g_bytes_unref(bytes);
    EXPECT_EQ(read_file(target), expected);
    EXPECT_NE(expected.find('\n'), std::string::npos); // line ends kept, lines not joined

    // A failed copy must not leave an empty target behind.
    EXPECT_FALSE(DataHelper::save_resource_to_file("/app/settings/no-such-file.json", (dir.path / "x").string()));
    EXPECT_FALSE(fs::exists(dir.path / "x"));
}

TEST(DataHelper, UrlCopiesOverHttpAndFromFiles) {
    TempDir dir("tavrin-datahelper");
    // The lengths are given explicitly because the text contains zero bytes, at which a plain
    // literal would end. With the filler it makes 8 + 9 + 100000 = 100017 bytes, including mixed
    // line ends.
    const std::string body = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\r\nline\n", 9) + std::string(100000, 'x');
    LoopbackServer server(body);

    const fs::path picture = dir.path / "picture.png";
    write_file(picture, "previous");
    // The target already holds "previous", so this also checks that a successful download replaces
    // the file.
    EXPECT_EQ(download(server.url("/picture"), picture), true);
    EXPECT_EQ(read_file(picture), body);

    // A refused download leaves what was there.
    const fs::path kept = dir.path / "kept.png";
    write_file(kept, "kept");
    EXPECT_EQ(download(server.url("/missing"), kept), false);
    EXPECT_EQ(read_file(kept), "kept");
    // Here the connection itself is expected to fail, as opposed to the 404 above, where a server
    // answered.
    EXPECT_EQ(download("http://127.0.0.1:1/picture", kept), false);
    EXPECT_EQ(read_file(kept), "kept");

    // Other schemes go through GIO.
    const fs::path copy = dir.path / "copy.png";
    // g_filename_to_uri returns an allocated string, freed after each download.
    char* uri = g_filename_to_uri(picture.c_str(), nullptr, nullptr);
    EXPECT_EQ(download(uri, copy), true);
    g_free(uri);
    EXPECT_EQ(read_file(copy), body);
    uri = g_filename_to_uri((dir.path / "absent.png").c_str(), nullptr, nullptr);
    EXPECT_EQ(download(uri, copy), false);
    g_free(uri);
    // The absent source must leave the copy made just before as it was.
    EXPECT_EQ(read_file(copy), body);
}
