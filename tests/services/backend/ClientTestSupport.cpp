/*
 * Builds servers with a fixed random seed and a settable clock, and turns callback calls into
 * waits by draining the queue on the test's own thread until the answer has run.
 */
#include "ClientTestSupport.h"

#include <thread>

#include <gtest/gtest.h>

namespace quillet::backend::test {

bool DrainUntil(CallbackQueue& queue, const std::function<bool()>& done,
                std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Sleeps only when nothing ran, so chained callbacks follow at once while a worker
        // thread's answer is polled for.
        if (queue.Drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::unique_ptr<backendd::InProcessServer> MakeServer(const FakeClock& clock) {
    backendd::InProcessServerConfig config;
    config.clock = clock.AsWallClock();
    config.randomSeed = 7;
    auto created = backendd::InProcessServer::Create(config);
    if (auto* error = std::get_if<std::string>(&created)) {
        ADD_FAILURE() << *error;
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<backendd::InProcessServer>>(created));
}

LoginResult SignIn(BackendService& backend, CallbackQueue& queue, const std::string& customId) {
    Outcome<LoginResult> login;
    backend.LoginWithCustomId({customId, true, {}}, login.Success(), login.Failure());
    EXPECT_TRUE(DrainUntil(queue, [&] { return login.done; }));
    EXPECT_TRUE(login.result) << (login.error ? login.error->message : "no reply");
    // The checks above do not stop the test, so a failed sign-in returns a blank record.
    return login.result.value_or(LoginResult{});
}

}  // namespace quillet::backend::test
