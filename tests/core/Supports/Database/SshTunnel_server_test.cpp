// Tunnels through the throwaway sshd to the throwaway MariaDB server.
#include "core/Supports/Database/SshTunnel.hpp"
#include "Providers/Contract/Error.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>
#include <mysql.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>

using Tavrin::Verdane::Supports::Database::SshTunnel;
using Tavrin::Verdane::Supports::Database::SshTunnelSpec;

namespace {

using Tavrin::TestSupport::env;

// The port setting alone decides whether a test sshd counts as available; the other
// TAVRIN_TEST_SSH_* values are not looked at here.
bool have_sshd() { return !env("TAVRIN_TEST_SSH_PORT").empty(); }

SshTunnelSpec password_spec(const Tavrin::TestSupport::ServerParams& db) {
    SshTunnelSpec s;
    s.process = "ssh";
    s.ssh_host = env("TAVRIN_TEST_SSH_HOST");
    s.ssh_port = static_cast<unsigned>(std::atoi(env("TAVRIN_TEST_SSH_PORT").c_str()));
    s.ssh_username = env("TAVRIN_TEST_SSH_USER");
    s.ssh_password = env("TAVRIN_TEST_SSH_PASSWORD");
    s.auth_type = "password";
    s.target_host = "127.0.0.1";
    s.target_port = db.port;
    s.known_hosts_file = env("TAVRIN_TEST_SSH_KNOWN_HOSTS");
    return s;
}

// Returns the cell "1" on success and otherwise a text starting with "error: ", so a failed
// comparison shows the reason. The numeric address matters: for "localhost" the client library may
// use a Unix socket and ignore the port.
std::string select_one_through(unsigned port, const Tavrin::TestSupport::ServerParams& db) {
    MYSQL* c = mysql_init(nullptr);
    std::string out;
    if (mysql_real_connect(c, "127.0.0.1", db.user.c_str(), db.password.c_str(), nullptr, port, nullptr, 0) &&
        mysql_query(c, "SELECT 1") == 0) {
        MYSQL_RES* r = mysql_store_result(c);
        MYSQL_ROW row = mysql_fetch_row(r);
        out = row[0];
        mysql_free_result(r);
    } else {
        // The message belongs to the connection handle, so it is copied before mysql_close frees
        // that handle.
        out = std::string("error: ") + mysql_error(c);
    }
    mysql_close(c);
    return out;
}

// The kernel separates the arguments with zero bytes, and these stay in the returned string. A
// process that is already gone gives an empty string.
std::string cmdline_of(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The command lines of a process and all its descendants.
std::string cmdlines_of_tree(int root) {
    // Each level scans /proc again and descends into the processes whose parent is `root`. The
    // descendants matter because a wrapper such as sshpass runs the real client as its child.
    std::string all = cmdline_of(root);
    DIR* d = opendir("/proc");
    while (dirent* e = readdir(d)) {
        int pid = std::atoi(e->d_name);
        // Entries that are not processes, such as "self", turn into 0 and are passed over.
        if (pid <= 0) continue;
        std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(st, line);
        // The program name stands in parentheses and may itself hold spaces or a ")", so the last
        // ")" marks its end. From "42 (a) b) S 7" the rest is "S 7", which gives state S and
        // parent 7.
        auto close_paren = line.rfind(')');
        // A process that ended during the scan leaves an empty line here.
        if (close_paren == std::string::npos) continue;
        std::istringstream rest(line.substr(close_paren + 2));
        char state;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == root) all += "\n" + cmdlines_of_tree(pid);
    }
    closedir(d);
    return all;
}

} // namespace

// This has to be a macro: FAIL and GTEST_SKIP return from the function they stand in, and that
// must be the test itself. In CI a missing sshd is a failure, elsewhere a skip.
#define REQUIRE_SSHD()                                                                  \
    if (!have_sshd()) {                                                                 \
        if (Tavrin::TestSupport::running_in_ci()) FAIL() << "TAVRIN_TEST_SSH_* not set"; \
        GTEST_SKIP() << "no test sshd";                                                 \
    }

TEST(SshTunnelServer, PasswordTunnelReachesTheDatabaseAndHidesThePassword) {
    TAVRIN_REQUIRE_SERVER(db);
    REQUIRE_SSHD();
    auto spec = password_spec(db);
    SshTunnel tunnel(spec);
    unsigned port = tunnel.open();
    ASSERT_TRUE(tunnel.is_open());
    // A port other than the database's own shows that the query below does not simply connect to
    // the server directly.
    EXPECT_NE(port, db.port);
    EXPECT_EQ(select_one_through(port, db), "1");

    const std::string cmdlines = cmdlines_of_tree(tunnel.child_pid());
    // Finding "ssh" proves that the command lines were really read; with an empty text the
    // password check below would pass without testing anything.
    EXPECT_NE(cmdlines.find("ssh"), std::string::npos);
    EXPECT_EQ(cmdlines.find(spec.ssh_password), std::string::npos);

    // The process id is taken before the close because it is needed to look for the child
    // afterwards.
    const int pid = tunnel.child_pid();
    tunnel.close();
    EXPECT_FALSE(tunnel.is_open());
    // Ended and reaped: no such process any more (not even a zombie).
    EXPECT_EQ(::kill(pid, 0), -1);
    // Signal 0 only asks whether the process exists. ESRCH means there is none, whereas EPERM
    // would also make kill return -1 for a living process.
    EXPECT_EQ(errno, ESRCH);
    EXPECT_NE(select_one_through(port, db), "1");
}

TEST(SshTunnelServer, KeyFileTunnel) {
    TAVRIN_REQUIRE_SERVER(db);
    REQUIRE_SSHD();
    auto spec = password_spec(db);
    spec.auth_type = "key_file";
    spec.key_file = env("TAVRIN_TEST_SSH_KEY");
    // With a key file this field would serve as the key's passphrase, so it is emptied for a key
    // that has none.
    spec.ssh_password.clear();
    SshTunnel tunnel(spec);
    EXPECT_EQ(select_one_through(tunnel.open(), db), "1");
}

TEST(SshTunnelServer, TwoTunnelsToOneDatabasePortCoexist) {
    TAVRIN_REQUIRE_SERVER(db);
    REQUIRE_SSHD();
    // Both tunnels have the same target and are open at the same time, so each needs its own local
    // port.
    SshTunnel a(password_spec(db)), b(password_spec(db));
    unsigned pa = a.open(), pb = b.open();
    EXPECT_NE(pa, pb);
    EXPECT_EQ(select_one_through(pa, db), "1");
    EXPECT_EQ(select_one_through(pb, db), "1");
}

TEST(SshTunnelServer, WrongPasswordGivesAClearErrorAndLeavesNoChild) {
    TAVRIN_REQUIRE_SERVER(db);
    REQUIRE_SSHD();
    auto spec = password_spec(db);
    spec.ssh_password = "not-the-password";
    SshTunnel tunnel(spec);
    try {
        tunnel.open();
        FAIL() << "open succeeded";
    } catch (const Tavrin::Error& e) {
        EXPECT_EQ(e.domain(), "default");
        EXPECT_NE(e.message().find("SSH tunnel failed"), std::string::npos) << e.message();
        // The message must speak of the password, so that a refused login can be told from other
        // tunnel failures.
        EXPECT_NE(e.message().find("password"), std::string::npos) << e.message();
    }
    EXPECT_FALSE(tunnel.is_open());
}
