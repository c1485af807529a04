/*
 * Checks what client callbacks rest on: a Drain runs the work that was posted before it, in order,
 * and work runs on the thread that drains, not on the one that posted.
 */
#include "services/backend/CallbackQueue.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quillet::backend {
namespace {

TEST(CallbackQueue, DrainRunsPostedWorkInOrderAndLeavesLaterPostsForTheNextDrain) {
    CallbackQueue queue;
    std::vector<int> ran;
    queue.Post([&] {
        ran.push_back(1);
        queue.Post([&] { ran.push_back(3); });  // posted while draining
    });
    queue.Post([&] { ran.push_back(2); });
    EXPECT_EQ(queue.Drain(), 2u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(queue.Drain(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(CallbackQueue, WorkPostedFromOtherThreadsRunsOnTheDrainingThread) {
    CallbackQueue queue;
    const auto drainer = std::this_thread::get_id();
    // Needs no lock, as only drained work changes it. The posters are joined first, so one Drain
    // finds all 4 * 100 = 400 items.
    int ranHere = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 100; ++i)
                queue.Post([&] { ranHere += std::this_thread::get_id() == drainer; });
        });
    for (auto& p : posters) p.join();
    queue.Drain();
    EXPECT_EQ(ranHere, 400);
}

}  // namespace
}  // namespace quillet::backend
