#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/backend/inprocess/InProcessBackend.h"
#include "services/backend/BackendService.h"
#include "services/backend/CallbackQueue.h"

namespace quillet::backend::test {

/// A settable clock for servers under test.
struct FakeClock {
    std::shared_ptr<std::atomic<long long>> now =
        std::make_shared<std::atomic<long long>>(1'714'953'600'000LL);  // 2024-05-06T00:00Z
    backendd::WallClock AsWallClock() const {
        auto shared = now;
        return [shared] { return shared->load(); };
    }
    void Advance(long long ms) { *now += ms; }
};

/// The result of one call: which callback ran and with what.
template <typename Result>
struct Outcome {
    bool done = false;
    std::optional<Result> result;
    std::optional<BackendError> error;

    OnSuccess<Result> Success() {
        return [this](const Result& r) {
            done = true;
            result = r;
        };
    }
    OnError Failure() {
        return [this](const BackendError& e) {
            done = true;
            error = e;
        };
    }
};

/// Drains the queue until `done` or the time runs out (for the HTTP worker thread).
bool DrainUntil(CallbackQueue& queue, const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

/// An in-memory server seeded from the source tree's content/backend.
std::unique_ptr<backendd::InProcessServer> MakeServer(const FakeClock& clock);

/// Signs in with a custom id through the service and drains until the reply arrived.
LoginResult SignIn(BackendService& backend, CallbackQueue& queue, const std::string& customId);

}  // namespace quillet::backend::test
