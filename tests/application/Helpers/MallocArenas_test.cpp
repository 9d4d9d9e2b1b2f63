// A worker's allocations come from the arena the main thread uses: a thread with an arena of its own
// grew it a page at a time, one system call each, while reading a large catalogue. A block the size
// of a frame's image, freed and taken again, reuses the same pages rather than new ones.
#include "tests/support/PageFaults.hpp"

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

using Tavrin::TestSupport::faulted_pages;

TEST(MallocArenas, WorkerAllocatesFromTheMainArena) {
    std::vector<void*> blocks(2000);
    std::thread worker([&blocks] {
        for (auto& block : blocks) block = std::malloc(500);
    });
    worker.join();
    EXPECT_EQ(malloc_arena_count(), 1);
    for (void* block : blocks) std::free(block);
}

TEST(MallocArenas, FrameSizedBlocksReuseThePagesOfTheOnesFreedBefore) {
    // Images of a window's frames, a few megabytes each and of differing sizes (a window resized,
    // a part of it redrawn): once the largest has been drawn on, the others draw on its pages.
    const auto touch = [](std::size_t bytes) {
        auto* image = static_cast<char*>(std::calloc(bytes, 1));
        ASSERT_NE(image, nullptr);
        for (std::size_t at = 0; at < bytes; at += 4096) image[at] = 1;
        std::free(image);
    };
    touch(std::size_t{6} << 20);
    const long before = faulted_pages();
    for (std::size_t megabytes = 2; megabytes <= 5; ++megabytes) touch(megabytes << 20);
    EXPECT_LT(faulted_pages() - before, (5L << 20) / 4096 / 4) << "the blocks were mapped and faulted in afresh";
}
