#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace Tavrin::Verdane::Supports::Database {

// What a tunnel needs of a saved connection: the SSH side and the database server as the SSH
// server sees it.
struct SshTunnelSpec {
    std::string process = "ssh";   // the client program; a text containing "plink" selects plink
    std::string ssh_host;
    unsigned ssh_port = 22;
    std::string ssh_username;
    std::string ssh_password;      // clear text; never placed in an argument or a log line
    std::string auth_type;         // "password" or "key_file"
    std::string key_file;          // private key for "key_file"
    std::string target_host;       // the database server, as seen from the SSH server
    unsigned target_port = 3306;
    std::string known_hosts_file;  // empty: the user's own known_hosts
};

// A local port forward through an external SSH client. The client runs for as long as the tunnel
// is open; the local end listens on a free loopback port picked at open time.
class SshTunnel {
public:
    explicit SshTunnel(SshTunnelSpec spec);
    ~SshTunnel();
    SshTunnel(const SshTunnel&) = delete;
    SshTunnel& operator=(const SshTunnel&) = delete;

    // Starts the client and waits until the forward accepts connections. Returns the local port.
    // Throws Tavrin::Error when the client cannot start, exits, or the forward is not up in time.
    unsigned open(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Ends and reaps the client. Safe to call twice.
    void close();

    bool is_open() const { return pid_ > 0; }
    int child_pid() const { return pid_; }
    unsigned local_port() const { return local_port_; }
    static constexpr const char* local_host = "127.0.0.1";

    // The client's argument vector (program first) and whether SSHPASS goes into its environment.
    struct Command {
        std::vector<std::string> argv;
        bool password_in_environment = false;
    };
    static Command build_command(const SshTunnelSpec& spec, unsigned local_port,
                                 const std::string& password_file);

    // Refuses records whose values could be read as client options or make no valid forward.
    static void validate(const SshTunnelSpec& spec);

private:
    unsigned start_and_wait(std::chrono::steady_clock::time_point deadline);
    std::string read_child_errors() const;
    void remove_password_file();

    SshTunnelSpec spec_;
    int pid_ = -1;
    unsigned local_port_ = 0;
    int stderr_fd_ = -1;
    std::string password_dir_;
    std::string password_file_;
};

} // namespace Tavrin::Verdane::Supports::Database
