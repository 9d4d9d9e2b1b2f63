#include "core/Contracts/ThreadProgress.hpp"

#include <gtest/gtest.h>

#include <thread>

using Tavrin::Verdane::Contracts::ThreadProgress;

TEST(ThreadProgress, StartsEmpty) {
    auto p = ThreadProgress::create();
    std::lock_guard lock(p->mutex);
    EXPECT_EQ(p->total, 0u);
    EXPECT_EQ(p->processed, 0u);
    EXPECT_EQ(p->error, 0u);
    EXPECT_EQ(p->elapsed, 0);
    EXPECT_TRUE(p->messages.empty());
    EXPECT_FALSE(p->finished);
}

// A worker and a reader the way the windows use the record: the reader polls, takes at most one
// line per tick and stops once the job finished and the queue is drained. Totals stay consistent
// in every snapshot and every line arrives once, in order. The worker outlives the reader's
// reference.
TEST(ThreadProgress, WorkerAndReaderAgree) {
    constexpr int kItems = 2000;
    auto progress = ThreadProgress::create();
    std::weak_ptr<ThreadProgress> watch = progress;

    std::thread worker([p = progress] {
        for (int i = 0; i < kItems; ++i) {
            std::lock_guard lock(p->mutex);
            p->total += 1;
            p->processed += 1;
            if (i % 3 == 0) {
                p->error += 1;
                p->messages.push_back("line " + std::to_string(i));
            }
            p->elapsed = i;
        }
        std::lock_guard lock(p->mutex);
        p->finished = true;
    });

    std::vector<std::string> shown;
    for (;;) {
        std::uint64_t total, processed, error;
        bool finished, drained;
        {
            std::lock_guard lock(progress->mutex);
            total = progress->total;
            processed = progress->processed;
            error = progress->error;
            if (!progress->messages.empty()) {
                shown.push_back(std::move(progress->messages.front()));
                progress->messages.pop_front();
            }
            finished = progress->finished;
            drained = progress->messages.empty();
        }
        ASSERT_EQ(total, processed);
        ASSERT_EQ(error, (total + 2) / 3);
        if (finished && drained) {
            EXPECT_EQ(total, static_cast<std::uint64_t>(kItems));
            break;
        }
    }
    progress.reset();
    worker.join();
    EXPECT_TRUE(watch.expired());

    ASSERT_EQ(shown.size(), static_cast<std::size_t>((kItems + 2) / 3));
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], "line " + std::to_string(i * 3));
}
