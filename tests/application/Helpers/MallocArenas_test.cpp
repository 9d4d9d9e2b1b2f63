// A worker's allocations come from the arena the main thread uses: a thread with an arena of its own
// grew it a page at a time, one system call each, while reading a large catalogue.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// The arenas malloc_info() reports, one <heap> element each.
int malloc_arena_count() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    malloc_info(0, out);
    std::fclose(out);
    const std::string report(text, size);
    std::free(text);
    int count = 0;
    for (auto at = report.find("<heap nr="); at != std::string::npos; at = report.find("<heap nr=", at + 1)) ++count;
    return count;
}

} // namespace

TEST(MallocArenas, WorkerAllocatesFromTheMainArena) {
    std::vector<void*> blocks(2000);
    std::thread worker([&blocks] {
        for (auto& block : blocks) block = std::malloc(500);
    });
    worker.join();
    EXPECT_EQ(malloc_arena_count(), 1);
    for (void* block : blocks) std::free(block);
}
