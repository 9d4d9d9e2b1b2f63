// Times one process from its start to its end, in microseconds, with its peak resident set: what
// scripts/bench puts beside every comparison. GNU time reports wall time in hundredths of a second,
// and a reference that answers in 10-20 ms is then mostly the timer's step; timing it from a shell
// around GNU time adds that program's own start instead. Here the clock is read just before the
// child is spawned and just after it is reaped, and nothing else runs in between.
//
//   tavrin-process-timer [--result FILE] [--stdin FILE] [--stdout FILE] [--stderr FILE] [--] PROGRAM [ARGS...]
//
// Writes "<seconds> <peak bytes>" (seconds to the microsecond; peak as the kernel's maximum resident
// set of the child and what it waited for, GNU time's %M) to FILE, or to the standard error without
// --result. The child's standard input, output and error may be redirected to files, so that no shell is
// needed around it. Exits with the child's status (128 + signal when it was killed).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

extern char** environ;

namespace {

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--result FILE] [--stdin FILE] [--stdout FILE] [--stderr FILE] [--] PROGRAM [ARGS...]\n", program);
    return 125;
}

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    std::string result, in, out, err;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg.rfind("--", 0) != 0) break;
        if (i + 1 >= argc) return usage(argv[0]);
        if (arg == "--result") result = argv[++i];
        else if (arg == "--stdin") in = argv[++i];
        else if (arg == "--stdout") out = argv[++i];
        else if (arg == "--stderr") err = argv[++i];
        else return usage(argv[0]);
    }
    if (i >= argc) return usage(argv[0]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!in.empty()) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    if (!out.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!err.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    const double start = now();
    pid_t child = 0;
    const int failed = posix_spawnp(&child, argv[i], &actions, nullptr, argv + i, environ);
    if (failed != 0) {
        std::fprintf(stderr, "%s: %s\n", argv[i], std::strerror(failed));
        return 127;
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR) {
            std::perror("wait4");
            return 125;
        }
    const double seconds = now() - start;
    posix_spawn_file_actions_destroy(&actions);

    FILE* to = result.empty() ? stderr : std::fopen(result.c_str(), "w");
    if (!to) {
        std::perror(result.c_str());
        return 125;
    }
    std::fprintf(to, "%.6f %lld\n", seconds, static_cast<long long>(usage.ru_maxrss) * 1024);
    if (to != stderr) std::fclose(to);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}
