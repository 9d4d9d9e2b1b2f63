/*
 * Checks how SshTunnel turns a spec into a command line and which specs it refuses, without a
 * server. Each test starts from the same valid spec and changes what it needs. build_command is
 * given the local port and a password file path and returns the arguments, together with a flag
 * saying whether the password goes through the environment. The last tests call open() with specs
 * that must fail, and check that no tunnel counts as open afterwards.
 */
#include "core/Supports/Database/SshTunnel.hpp"
#include "Providers/Contract/Error.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using Tavrin::Verdane::Supports::Database::SshTunnel;
using Tavrin::Verdane::Supports::Database::SshTunnelSpec;

namespace {

// The base is a valid password login, so a test that changes one field tests that field alone.
SshTunnelSpec spec(std::string process) {
    SshTunnelSpec s;
    s.process = std::move(process);
    s.ssh_host = "bastion.example";
    s.ssh_port = 2222;
    s.ssh_username = "ops";
    s.ssh_password = "s3cret pass";
    s.auth_type = "password";
    s.target_host = "db.internal";
    s.target_port = 3306;
    return s;
}

bool contains(const std::vector<std::string>& v, const std::string& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// The option's value is the element right after it.
std::string after(const std::vector<std::string>& v, const std::string& opt) {
    auto it = std::find(v.begin(), v.end(), opt);
    // Only the first occurrence counts, and an option that is missing or stands last gives an
    // empty string. Values of an option that can be repeated, such as "ExitOnForwardFailure=yes",
    // are therefore looked up with contains().
    return it == v.end() || it + 1 == v.end() ? std::string() : *(it + 1);
}

} // namespace

TEST(SshTunnelCommand, SshFormRunsUnderSshpassWithThePasswordOnlyInTheEnvironment) {
    auto cmd = SshTunnel::build_command(spec("ssh"), 40001, "");
    const auto& a = cmd.argv;
    // Stops the test before the fixed positions below are read from too short a list.
    ASSERT_GE(a.size(), 4u);
    EXPECT_EQ(a[0], "sshpass");
    EXPECT_EQ(a[1], "-e");
    EXPECT_EQ(a[2], "ssh");
    EXPECT_EQ(a[3], "bastion.example");
    EXPECT_EQ(after(a, "-p"), "2222");
    EXPECT_EQ(after(a, "-l"), "ops");
    EXPECT_EQ(after(a, "-L"), "127.0.0.1:40001:db.internal:3306");
    EXPECT_TRUE(contains(a, "-N"));
    EXPECT_TRUE(contains(a, "ExitOnForwardFailure=yes"));
    // With accept-new, ssh stores the key of a host it has not met but still refuses a changed
    // key; with "no" it could go on despite the change.
    EXPECT_TRUE(contains(a, "StrictHostKeyChecking=accept-new"));
    EXPECT_FALSE(contains(a, "StrictHostKeyChecking=no"));
    EXPECT_TRUE(cmd.password_in_environment);
    // The password holds a space, so its first word is searched for; that finds it even if it had
    // been split into two arguments.
    for (const auto& arg : a) EXPECT_EQ(arg.find("s3cret"), std::string::npos) << arg;
}

TEST(SshTunnelCommand, PlinkFormIsChosenWhenTheProgramPathMentionsPlink) {
    // In the third path only a directory name contains "plink", so the match is on the whole path
    // and not on the program's file name.
    for (const char* process : {"plink", "/opt/putty/plink", "/home/me/plinkish/tool"}) {
        auto cmd = SshTunnel::build_command(spec(process), 40002, "/tmp/x/pw");
        const auto& a = cmd.argv;
        EXPECT_EQ(a[0], process);
        EXPECT_EQ(a[1], "bastion.example");
        EXPECT_EQ(after(a, "-P"), "2222");
        EXPECT_EQ(after(a, "-l"), "ops");
        // The command line names just the file that holds the password, which is the third
        // argument of build_command. Plink takes its port with a capital -P, where ssh uses -p.
        EXPECT_EQ(after(a, "-pwfile"), "/tmp/x/pw");
        EXPECT_EQ(after(a, "-L"), "127.0.0.1:40002:db.internal:3306");
        EXPECT_FALSE(cmd.password_in_environment);
        for (const auto& arg : a) EXPECT_EQ(arg.find("s3cret"), std::string::npos);
    }
}

TEST(SshTunnelCommand, KeyFileLogins) {
    auto s = spec("ssh");
    s.auth_type = "key_file";
    s.key_file = "/home/me/.ssh/id_ed25519";
    s.ssh_password.clear();
    auto cmd = SshTunnel::build_command(s, 40003, "");
    EXPECT_EQ(cmd.argv[0], "ssh");
    EXPECT_EQ(after(cmd.argv, "-i"), "/home/me/.ssh/id_ed25519");
    // In batch mode ssh fails instead of waiting for an answer that nobody would type.
    EXPECT_TRUE(contains(cmd.argv, "BatchMode=yes"));
    EXPECT_FALSE(cmd.password_in_environment);

    // A passphrase travels like a password: through sshpass's environment, answering its prompt.
    s.ssh_password = "phrase";
    cmd = SshTunnel::build_command(s, 40003, "");
    EXPECT_EQ(cmd.argv[0], "sshpass");
    // This -P belongs to sshpass and gives the text of the prompt to wait for. By default sshpass
    // waits for a password prompt, which the question for a key's passphrase would not match.
    EXPECT_EQ(after(cmd.argv, "-P"), "passphrase");
    EXPECT_TRUE(cmd.password_in_environment);
}

TEST(SshTunnelCommand, Ipv6TargetIsBracketed) {
    auto s = spec("ssh");
    s.target_host = "fd00::5";
    // Without the brackets the colons inside the address could not be told from those that
    // separate the parts of the -L value.
    EXPECT_EQ(after(SshTunnel::build_command(s, 40004, "").argv, "-L"), "127.0.0.1:40004:[fd00::5]:3306");
}

TEST(SshTunnelCommand, RefusesValuesThatWouldReadAsOptions) {
    // Each mutation spoils one field. A value with a leading dash could be taken by ssh as an
    // option, and -oProxyCommand would even run a command. Ports must lie between 1 and 65535, so
    // 0 and 70000 are refused.
    struct Case { const char* what; void (*mutate)(SshTunnelSpec&); };
    const Case cases[] = {
        {"host with dash", [](SshTunnelSpec& s) { s.ssh_host = "-oProxyCommand=touch /tmp/pwned"; }},
        {"empty host", [](SshTunnelSpec& s) { s.ssh_host.clear(); }},
        {"user with dash", [](SshTunnelSpec& s) { s.ssh_username = "-oProxyCommand=x"; }},
        {"target with dash", [](SshTunnelSpec& s) { s.target_host = "-x"; }},
        {"target with space", [](SshTunnelSpec& s) { s.target_host = "db -o x"; }},
        {"port zero", [](SshTunnelSpec& s) { s.ssh_port = 0; }},
        {"port too big", [](SshTunnelSpec& s) { s.target_port = 70000; }},
        {"program with dash", [](SshTunnelSpec& s) { s.process = "-x"; }},
    };
    for (const auto& c : cases) {
        auto s = spec("ssh");
        c.mutate(s);
        EXPECT_THROW(SshTunnel::validate(s), Tavrin::Error) << c.what;
        SshTunnel t(s);
        // open() has to refuse the same specs by itself, so a caller that did not call validate()
        // first is covered too.
        EXPECT_THROW(t.open(), Tavrin::Error) << c.what;
        EXPECT_FALSE(t.is_open());
    }
    // The unchanged base passes, which shows that the refusals above come from the mutated field.
    EXPECT_NO_THROW(SshTunnel::validate(spec("ssh")));
}

TEST(SshTunnelOpen, AMissingProgramFailsBeforeAnythingStarts) {
    auto s = spec("/nonexistent/ssh-client");
    // A key without a passphrase needs no sshpass, so the missing program is itself the first word
    // of the command and the result does not depend on sshpass being installed.
    s.auth_type = "key_file";
    s.key_file = "/nonexistent/key";
    s.ssh_password.clear();
    SshTunnel t(s);
    try {
        t.open();
        FAIL() << "open succeeded";
    } catch (const Tavrin::Error& e) {
        EXPECT_EQ(e.domain(), "default");
        EXPECT_NE(e.message().find("nonexistent"), std::string::npos) << e.message();
    }
    EXPECT_FALSE(t.is_open());
}
