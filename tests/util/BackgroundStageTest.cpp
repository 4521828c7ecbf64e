#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "util/BackgroundStage.h"

namespace {

// Tasks run one at a time, in the order started, off the caller's thread;
// what a task wrote is the caller's to read once Wait returned.
TEST(BackgroundStage, TasksRunInOrderOneAtATimeOffTheCallersThread) {
    CBackgroundStage stage;
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    bool onCaller = false;
    const std::thread::id caller = std::this_thread::get_id();
    for (int i = 0; i < 50; ++i) {
        stage.Start([&, i] {
            overlapped = overlapped || running.fetch_add(1) != 0;
            onCaller = onCaller || std::this_thread::get_id() == caller;
            if (i % 10 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            order.push_back(i);
            running.fetch_sub(1);
        });
    }
    stage.Wait();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(onCaller);
}

// Wait with nothing started returns at once; the stage that goes waits for
// the task it still runs.
TEST(BackgroundStage, DestructionWaitsForTheRunningTask) {
    bool done = false;
    {
        CBackgroundStage stage;
        stage.Wait();
        stage.Start([&done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done = true;
        });
    }
    EXPECT_TRUE(done);
}

} // namespace
