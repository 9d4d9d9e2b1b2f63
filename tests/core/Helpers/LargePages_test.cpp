#include "core/Helpers/LargePages.hpp"
#include "Providers/Contract/detail/LargeBlock.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory_resource>
#include <string>
#include <sys/stat.h>
#include <unordered_map>

namespace {

using namespace Tavrin::Verdane::Helpers;
using namespace Tavrin::Providers::Contract::detail;

bool aligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % large_page == 0; }

// The flags of the mapping that holds `p`, as /proc/self/smaps lists them ("hg": large pages
// advised).
std::string flags_of(const void* p) {
    std::ifstream smaps("/proc/self/smaps");
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find('-') < line.find(' ')) {
            inside = from <= address && address < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return {};
}

bool kernel_has_large_pages() {
    struct stat info {};
    return stat("/sys/kernel/mm/transparent_hugepage", &info) == 0;
}

// Every size: a whole, aligned, zeroed, writable block, advised for large pages, given back whole.
TEST(LargePages, BlocksAreAlignedZeroedWritableAndAdvised) {
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, large_page - 1, large_page, large_page + 1,
                                    5 * large_page / 2}) {
        auto* block = static_cast<unsigned char*>(allocate_large(bytes));
        const std::size_t whole = (bytes + large_page - 1) / large_page * large_page;
        ASSERT_TRUE(aligned(block)) << bytes;
        for (std::size_t at : {std::size_t{0}, bytes - 1, whole - 1}) EXPECT_EQ(block[at], 0) << bytes << " at " << at;
        std::memset(block, 0x5a, whole);
        EXPECT_EQ(block[whole - 1], 0x5a);
        if (kernel_has_large_pages()) {
            EXPECT_NE(flags_of(block).find(" hg"), std::string::npos) << flags_of(block);
        }
        release_large(block, bytes);
        // Unmapped: the address is in no mapping advised so any more (another thread's mapping may
        // take the place meanwhile, but not with that advice).
        EXPECT_EQ(flags_of(block).find(" hg"), std::string::npos) << bytes << ": " << flags_of(block);
    }
}

// The resource: half a large page or more comes as large blocks, less from the heap; a pool over it
// keeps what it holds, through growth and erasure.
TEST(LargePages, PoolsOverTheResourceKeepTheirValues) {
    auto* resource = large_page_resource();
    void* big = resource->allocate(large_page / 2, 16);
    EXPECT_TRUE(aligned(big));
    if (kernel_has_large_pages()) {
        EXPECT_NE(flags_of(big).find(" hg"), std::string::npos);
    }
    resource->deallocate(big, large_page / 2, 16);
    void* small = resource->allocate(64, 64);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(small) % 64, 0u);
    resource->deallocate(small, 64, 64);

    std::pmr::unsynchronized_pool_resource pool(resource);
    std::pmr::unordered_map<int, std::pmr::string> map(&pool);
    const auto value = [](int i) { return "value number " + std::to_string(i) + " of the pool test"; };
    for (int i = 0; i < 100000; ++i) map.emplace(i, std::pmr::string(value(i), &pool));
    for (int i = 0; i < 100000; i += 3) map.erase(i);
    for (int i = 0; i < 100000; i += 6) map.emplace(i, std::pmr::string(value(-i), &pool));
    ASSERT_EQ(map.size(), 100000u - 33334u + 16667u);
    for (int i = 0; i < 100000; ++i) {
        const auto found = map.find(i);
        if (i % 6 == 0)
            ASSERT_EQ(std::string(found->second), value(-i));
        else if (i % 3 == 0)
            ASSERT_EQ(found, map.end());
        else
            ASSERT_EQ(std::string(found->second), value(i));
    }
}

} // namespace
