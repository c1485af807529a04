#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "game/backend/WebRequest.h"

namespace quillet::test {
namespace {

/// A server whose one picture comes only when the test lets it.
class HeldServer {
public:
    HeldServer() : released_(release_.get_future().share()) {
        server_.Get("/news.png", [this](const httplib::Request&, httplib::Response& response) {
            asked_ = true;
            released_.wait();
            response.set_content("late", "image/png");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        serving_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~HeldServer() {
        Release();
        server_.stop();
        serving_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/news.png"; }
    bool WaitUntilAsked() const {
        for (int i = 0; i < 500 && !asked_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return asked_;
    }
    void Release() {
        if (!releasedOnce_.exchange(true)) release_.set_value();
    }

private:
    httplib::Server server_;
    std::promise<void> release_;
    std::shared_future<void> released_;
    std::atomic<bool> asked_{false}, releasedOnce_{false};
    std::thread serving_;
    int port_ = 0;
};

// A shutdown in the middle of a download must not wait for it: the server here answers only
// after the owner is gone, so anything that waited for the download would never return.
TEST(WebRequest, AnOwnerGoesAwayWithoutWaitingForAnUnansweredDownload) {
    HeldServer server;
    auto queue = std::make_shared<backend::CallbackQueue>();
    auto request = WebRequest::Get(server.Url(), queue);
    ASSERT_TRUE(server.WaitUntilAsked());
    EXPECT_FALSE(request->done());
    request.reset();
    queue.reset();
    server.Release();
}

TEST(WebRequest, AnAnswerForADroppedRequestIsTakenOnTheMainThreadAndGoesNowhere) {
    HeldServer server;
    auto queue = std::make_shared<backend::CallbackQueue>();
    auto kept = WebRequest::Get(server.Url(), queue);
    auto dropped = WebRequest::Get(server.Url(), queue);
    ASSERT_TRUE(server.WaitUntilAsked());
    dropped.reset();
    server.Release();
    for (int i = 0; i < 500 && queue->Pending() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(kept->done()) << "nothing arrives before the main thread drains the queue";
    EXPECT_EQ(queue->Drain(), 2u);
    ASSERT_TRUE(kept->done());
    EXPECT_TRUE(kept->response().ok);
    EXPECT_EQ(kept->response().body, "late");
}

}  // namespace
}  // namespace quillet::test
