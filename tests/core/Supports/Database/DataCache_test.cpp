/*
 * Checks a text cache shared between threads. Appending under a known key replaces the value, and
 * a lookup returns an optional, so a missing key differs from a stored empty text. Clearing drops
 * the lot. The last test mixes the three operations from several threads on the same keys.
 */
#include "core/Supports/Database/DataCache.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using Tavrin::Verdane::Supports::Database::DataCache;

TEST(DataCache, LookupAppendAndClear) {
    DataCache cache;
    EXPECT_FALSE(cache.lookup("a").has_value());
    cache.append("a", "1");
    cache.append("a", "2");
    EXPECT_EQ(cache.lookup("a"), "2");
    // Keys compare by exact text.
    cache.append("A", "upper");
    EXPECT_EQ(cache.lookup("a"), "2");
    EXPECT_EQ(cache.lookup("A"), "upper");
    cache.append("", "");
    EXPECT_EQ(cache.lookup(""), "");
    cache.clear();
    EXPECT_FALSE(cache.lookup("a").has_value());
    EXPECT_FALSE(cache.lookup("").has_value());
}

TEST(DataCache, LookupReturnsAnIndependentCopy) {
    DataCache cache;
    cache.append("k", "v");
    // The copy must keep "v" after the cache moves on to "w".
    auto copy = cache.lookup("k");
    cache.append("k", "w");
    EXPECT_EQ(copy, "v");
}

TEST(DataCache, SeveralThreadsSeeEveryOperationWhole) {
    DataCache cache;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 2000; ++i) {
                // With 50 keys for four threads, the writers keep meeting on the same entries.
                const std::string key = std::to_string(i % 50);
                cache.append(key, std::string(100, static_cast<char>('a' + t)));
                if (auto v = cache.lookup(key)) {
                    // A value is one writer's whole text, never a mix.
                    ASSERT_EQ(v->size(), 100u);
                    ASSERT_EQ(v->find_first_not_of(v->front()), std::string::npos);
                }
                // Another thread may clear between the append and the lookup above, so a miss
                // there is no failure.
                if (i % 500 == 0) cache.clear();
            }
        });
    }
    for (auto& th : threads) th.join();
}
