// Streams a script file through the statement splitter (as the SQL execute tool reads it, without
// a server) and reports the speed and the process's peak memory.
//
//   tavrin-split-bench FILE
//
// Prints "bytes <n>", "statements <n>", "seconds <wall time>", "mb_per_second <n>" and
// "peak_bytes <n>", one per line.

#include "bench/BenchSupport.hpp"
#include "core/Foundation/Sql/StatementSplitter.hpp"

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    std::size_t bytes = 0;
    std::size_t statements = 0;
    const auto start = std::chrono::steady_clock::now();
    Tavrin::Verdane::Foundation::Sql::StatementSplitter::split_stream(
        [&](char* buffer, std::size_t size) {
            const std::size_t got = std::fread(buffer, 1, size, file);
            bytes += got;
            return got;
        },
        [&](std::string&&) {
            ++statements;
            return true;
        });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fclose(file);
    std::printf("bytes %zu\nstatements %zu\nseconds %.3f\nmb_per_second %.1f\npeak_bytes %lld\n", bytes, statements,
                seconds, seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0,
                Tavrin::Bench::peak_resident_bytes());
    return 0;
}
