/*
 * Opens a local port forward by running an external ssh or plink client as a child process and
 * watching it. open() ends any earlier tunnel, validates the spec and calls start_and_wait, which
 * picks a port, builds the arguments, spawns the client and polls until the port accepts a
 * connection, the client exits or the deadline passes. A password reaches the client through the
 * SSHPASS environment variable or, for plink, a temporary file. Child process ids are also kept in
 * a process-wide set under a mutex, so that an exit handler can signal clients still running.
 */
#include "core/Supports/Database/SshTunnel.hpp"

#include "Providers/Contract/Error.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace Tavrin::Verdane::Supports::Database {

namespace {

constexpr const char* domain = ErrorDomain::general;

// A port that nothing listens on right now; the client binds it a moment later. A race with
// another process is caught by ExitOnForwardFailure and answered with a new port.
unsigned pick_free_port() {
    // SOCK_CLOEXEC keeps the descriptor out of any child that another thread spawns in the
    // meantime.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw Error(domain, errno, std::string("socket: ") + std::strerror(errno));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel to choose a free port; getsockname then reads back which one it took.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // Saved before close(), which may overwrite errno.
        int err = errno;
        ::close(fd);
        throw Error(domain, err, std::string("no free local port: ") + std::strerror(err));
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

// One blocking connection attempt to the loopback port, closed again at once. It shows that
// something listens there, not who, which is why start_and_wait checks first that its client is
// still running.
bool accepts_connections(unsigned port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Matches anywhere in the text, folders included, and is case-sensitive: "/usr/bin/plink" matches,
// "PLINK" does not.
bool is_plink(const std::string& process) { return process.find("plink") != std::string::npos; }

// Clients still running when the process exits are ended with it: a tunnel must not outlive the
// program that opened it.
std::mutex live_mutex;
// The set is allocated once and never freed, so it still exists when the exit handler runs,
// whatever the order in which static objects are destroyed. Callers hold live_mutex.
std::set<int>& live_children() {
    static auto* pids = new std::set<int>();
    return *pids;
}

// Runs from atexit, so it only sends SIGTERM and does not wait for the clients to end. A process
// killed by a signal does not run it.
void end_live_children() {
    std::lock_guard lock(live_mutex);
    for (int pid : live_children()) ::kill(pid, SIGTERM);
}

void track_child(int pid) {
    static std::once_flag once;
    // Registered once, at the first tunnel, so a program that opens none has no exit handler from
    // here.
    std::call_once(once, [] { std::atexit(end_live_children); });
    std::lock_guard lock(live_mutex);
    live_children().insert(pid);
}

void untrack_child(int pid) {
    std::lock_guard lock(live_mutex);
    live_children().erase(pid);
}

} // namespace

SshTunnel::SshTunnel(SshTunnelSpec spec) : spec_(std::move(spec)) {}

SshTunnel::~SshTunnel() { close(); }

// A value starting with '-' in a place where the client expects a host or a file could be taken
// for an option, so it is refused before a command is built. An empty user name or key file
// passes; an empty host, target or program does not. Ports must lie in 1 to 65535.
void SshTunnel::validate(const SshTunnelSpec& spec) {
    // The text passed in completes the message: refuse("port") throws "Invalid SSH port".
    auto refuse = [](const std::string& what) { throw Error(domain, -1, "Invalid SSH " + what); };
    if (spec.ssh_host.empty() || spec.ssh_host[0] == '-') refuse("host");
    if (!spec.ssh_username.empty() && spec.ssh_username[0] == '-') refuse("user name");
    if (spec.target_host.empty() || spec.target_host[0] == '-' ||
        spec.target_host.find_first_of(" \t\r\n") != std::string::npos)
        refuse("target host");
    if (spec.ssh_port == 0 || spec.ssh_port > 65535) refuse("port");
    if (spec.target_port == 0 || spec.target_port > 65535) refuse("target port");
    if (spec.process.empty() || spec.process[0] == '-') refuse("program");
    if (!spec.key_file.empty() && spec.key_file[0] == '-') refuse("key file");
}

SshTunnel::Command SshTunnel::build_command(const SshTunnelSpec& spec, unsigned local_port,
                                            const std::string& password_file) {
    // An IPv6 target needs brackets inside the colon-separated forward argument of -L.
    const bool bare_v6 = spec.target_host.find(':') != std::string::npos && spec.target_host.front() != '[';
    const std::string target = bare_v6 ? "[" + spec.target_host + "]" : spec.target_host;
    const std::string forward = std::string(local_host) + ":" + std::to_string(local_port) + ":" + target +
                                ":" + std::to_string(spec.target_port);
    // Both conditions are needed: "key_file" with an empty path falls back to password login.
    // start_and_wait repeats this test to decide whether plink needs a password file, so the two
    // must change together.
    const bool with_key = spec.auth_type == "key_file" && !spec.key_file.empty();
    Command cmd;
    auto& a = cmd.argv;
    if (is_plink(spec.process)) {
        a = {spec.process, spec.ssh_host, "-P", std::to_string(spec.ssh_port), "-l", spec.ssh_username};
        if (with_key) {
            a.insert(a.end(), {"-i", spec.key_file});
        } else {
            a.insert(a.end(), {"-pwfile", password_file});
        }
        // -N asks for the forward without a remote command, and -batch makes plink fail instead of
        // asking a question nobody can answer.
        a.insert(a.end(), {"-L", forward, "-N", "-batch"});
        return cmd;
    }
    // A key without a passphrase needs no password feeder; with one, sshpass answers the
    // passphrase prompt instead of the password prompt.
    if (!with_key || !spec.ssh_password.empty()) {
        // With -e sshpass takes the password from SSHPASS, which the caller must set when
        // password_in_environment is true.
        a = {"sshpass", "-e"};
        if (with_key) a.insert(a.end(), {"-P", "passphrase"});
        cmd.password_in_environment = true;
    }
    // ExitOnForwardFailure turns a port that cannot be bound into an exit, which open() relies on
    // for its retry. A single password prompt makes a wrong password fail at once instead of being
    // asked for again.
    a.insert(a.end(), {spec.process, spec.ssh_host, "-p", std::to_string(spec.ssh_port), "-l",
                       spec.ssh_username, "-L", forward, "-N",
                       "-o", "ExitOnForwardFailure=yes",
                       "-o", "StrictHostKeyChecking=accept-new",
                       "-o", "ServerAliveInterval=30",
                       "-o", "ConnectTimeout=15",
                       "-o", "NumberOfPasswordPrompts=1"});
    if (!spec.known_hosts_file.empty()) a.insert(a.end(), {"-o", "UserKnownHostsFile=" + spec.known_hosts_file});
    if (with_key) {
        // IdentitiesOnly keeps ssh from offering keys of a running agent, which could use up the
        // server's allowed attempts before this key is tried.
        a.insert(a.end(), {"-i", spec.key_file, "-o", "IdentitiesOnly=yes"});
        // BatchMode turns off prompts, so it is set only when no sshpass is there to answer one; a
        // key that does need a passphrase then fails instead of waiting.
        if (!cmd.password_in_environment) a.insert(a.end(), {"-o", "BatchMode=yes"});
    } else {
        a.insert(a.end(), {"-o", "PubkeyAuthentication=no",
                           "-o", "PreferredAuthentications=password,keyboard-interactive"});
    }
    return cmd;
}

// The deadline is fixed once and shared by all attempts, so retries do not extend the timeout. The
// object has no lock of its own; calls on one tunnel must not overlap.
unsigned SshTunnel::open(std::chrono::milliseconds timeout) {
    close();
    validate(spec_);
    g_debug("launch ssh tunnel......");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A port taken between our pick and the client's bind makes the client exit at once; try again.
    for (int attempt = 0;; ++attempt) {
        try {
            return start_and_wait(deadline);
        } catch (const Error& e) {
            // The message carries the client's own error lines, added by start_and_wait, and the
            // race is recognised by their wording. Other failures, such as a wrong password, are
            // passed on at once.
            bool port_race = e.message().find("forwarding") != std::string::npos ||
                             e.message().find("Address already in use") != std::string::npos;
            // Attempts are numbered 0, 1 and 2, so at most three clients are started.
            if (!port_race || attempt >= 2) throw;
        }
    }
}

unsigned SshTunnel::start_and_wait(std::chrono::steady_clock::time_point deadline) {
    local_port_ = pick_free_port();

    if (is_plink(spec_.process) && !(spec_.auth_type == "key_file" && !spec_.key_file.empty())) {
        // plink reads the password from a file: one only we can read, in a folder only we can enter,
        // removed as soon as the tunnel is up or has failed.
        GError* err = nullptr;
        char* dir = g_dir_make_tmp("tavrin-ssh-XXXXXX", &err);
        if (!dir) {
            Error e(domain, err->code, err->message);
            g_error_free(err);
            throw e;
        }
        password_dir_ = dir;
        g_free(dir);
        password_file_ = password_dir_ + "/pw";
        // O_EXCL makes the call fail if the name already exists, and mode 0600 applies from the
        // moment of creation.
        int fd = ::open(password_file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, spec_.ssh_password.data(), spec_.ssh_password.size()) < 0) {
            int e = errno;
            if (fd >= 0) ::close(fd);
            remove_password_file();
            throw Error(domain, e, std::string("cannot write the password file: ") + std::strerror(e));
        }
        ::close(fd);
    }

    Command cmd = build_command(spec_, local_port_, password_file_);

    // The child's errors go to an unlinked file: nothing has to drain it while the tunnel runs.
    char tmpl[] = "/tmp/tavrin-ssh-err-XXXXXX";
    // Opened for reading too, since read_child_errors reads the file back through this same
    // descriptor. If it cannot be created the tunnel still starts, only without error text.
    stderr_fd_ = g_mkstemp_full(tmpl, O_RDWR | O_CLOEXEC, 0600);
    if (stderr_fd_ >= 0) g_unlink(tmpl);

    // These pointers refer to the strings inside cmd, which must stay alive and unchanged until
    // the spawn call returns.
    std::vector<char*> argv;
    for (auto& s : cmd.argv) argv.push_back(s.data());
    argv.push_back(nullptr);
    char** envp = g_get_environ();
    // Changes a copy of the environment, so the password is not set in this process.
    // g_environ_setenv consumes the array and returns the one to use from then on.
    if (cmd.password_in_environment) envp = g_environ_setenv(envp, "SSHPASS", spec_.ssh_password.c_str(), TRUE);

    GError* err = nullptr;
    GPid pid = 0;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the client as our direct child, which the waitpid calls
    // here and in close() need. The program is looked up in the PATH of envp.
    gboolean ok = g_spawn_async_with_pipes_and_fds(
        nullptr, argv.data(), envp,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH_FROM_ENVP | G_SPAWN_DO_NOT_REAP_CHILD |
                                 G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_STDOUT_TO_DEV_NULL),
        nullptr, nullptr, -1, -1, stderr_fd_, nullptr, nullptr, 0, &pid, nullptr, nullptr, nullptr, &err);
    g_strfreev(envp);
    if (!ok) {
        Error e(domain, err->code, err->message);
        g_error_free(err);
        remove_password_file();
        if (stderr_fd_ >= 0) ::close(stderr_fd_);
        stderr_fd_ = -1;
        throw e;
    }
    pid_ = pid;
    track_child(pid_);

    while (true) {
        int status = 0;
        // Checked before the port, so a client that has already exited is reported even if another
        // process answers there.
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            untrack_child(pid_);
            pid_ = -1;
            remove_password_file();
            std::string text = read_child_errors();
            // A client ended by a signal has no exit code and is reported as -1.
            int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            // sshpass exits with 5 for a wrong password, often without printing anything.
            if (code == 5 && text.empty()) text = "Invalid/incorrect password";
            throw Error(domain, code, "SSH tunnel failed" + (text.empty() ? std::string() : ": " + text));
        }
        if (accepts_connections(local_port_)) break;
        // Tested after the probe, so even a timeout of zero makes one attempt.
        if (std::chrono::steady_clock::now() > deadline) {
            // Read before close(), which closes the descriptor the text comes from.
            std::string text = read_child_errors();
            close();
            throw Error(domain, -1, "SSH tunnel did not come up in time" + (text.empty() ? "" : ": " + text));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    remove_password_file();
    return local_port_;
}

// Returns the client's messages as one line joined by "; ", or nothing when there was no error
// file. Reading stops once 16384 bytes are collected. "Warning: Permanently added
// ...\r\nPermission denied.\r\n" becomes "Permission denied.".
std::string SshTunnel::read_child_errors() const {
    if (stderr_fd_ < 0) return {};
    std::string text;
    char buf[4096];
    ssize_t n;
    ::lseek(stderr_fd_, 0, SEEK_SET);
    while (text.size() < 16384 && (n = ::read(stderr_fd_, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    // Drop the host-key notice and blank lines; keep what explains the failure.
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline ends at the text's end; start then becomes size + 1 and
        // the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty() && line.rfind("Warning: Permanently added", 0) != 0) {
            if (!out.empty()) out += "; ";
            out += line;
        }
        start = end + 1;
    }
    return out;
}

// The file goes first because rmdir removes only empty folders. Clearing the names makes a
// repeated call do nothing.
void SshTunnel::remove_password_file() {
    if (!password_file_.empty()) g_unlink(password_file_.c_str());
    if (!password_dir_.empty()) g_rmdir(password_dir_.c_str());
    password_file_.clear();
    password_dir_.clear();
}

void SshTunnel::close() {
    // Besides skipping a tunnel that is not running, this keeps -1 away from kill(), where it
    // would address every process we may signal.
    if (pid_ > 0) {
        // Taken out of the set before it is reaped, since the system may reuse the number
        // afterwards and the exit handler would then signal a stranger.
        untrack_child(pid_);
        // sshpass forwards the signal to ssh; give both a moment, then insist.
        ::kill(pid_, SIGTERM);
        // 100 rounds of 20 ms give the client about two seconds before SIGKILL.
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    remove_password_file();
    if (stderr_fd_ >= 0) ::close(stderr_fd_);
    stderr_fd_ = -1;
}

} // namespace Tavrin::Verdane::Supports::Database
