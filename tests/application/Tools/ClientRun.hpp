#pragma once

// Runs the server's own command-line programs (mariadb, mariadb-dump) on the throwaway server.

#include "tests/support/TestServer.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace Tavrin::TestSupport {

// Runs a program with its standard input from a file; the password goes through the environment.
inline int run_client(const std::vector<std::string>& args, const std::string& password, const std::string& input,
               const std::string& output) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = input.empty() ? -1 : ::open(input.c_str(), O_RDONLY);
        if (in >= 0) dup2(in, 0);
        const int out = output.empty() ? -1 : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) dup2(out, 1);
        setenv("MYSQL_PWD", password.c_str(), 1);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program and the options that reach the throwaway server without reading any option file.
inline std::vector<std::string> client_args(const ServerParams& params, const char* program) {
    return {program, "--no-defaults", "-h", params.host, "-P", std::to_string(params.port), "-u", params.user};
}

} // namespace Tavrin::TestSupport
