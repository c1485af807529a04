#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace quillet {

/// What a suspended routine waits for; read by the scheduler after each resume.
struct RoutineWait {
    enum class Kind { None, Seconds, RealSeconds, NextFrame, EndOfFrame, FixedStep, Until, Child };
    Kind kind = Kind::None;
    double seconds = 0.0;
    std::function<bool()> predicate;
    std::coroutine_handle<> child;
};

/// A delayed routine: a C++20 coroutine that the machine resumes on its frame loop.
///   Routine Blink() { co_await Wait(0.5f); ... co_await NextFrame(); ... }
/// Start it with Component::StartRoutine; awaiting another Routine runs it to its end first.
class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        std::exception_ptr error;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    /// Gives up ownership of the coroutine frame (to the scheduler).
    Handle Release() { return std::exchange(handle_, {}); }
    bool valid() const { return static_cast<bool>(handle_); }

    // Awaiting a routine from inside another one runs it as a child.
    bool await_ready() const noexcept { return !handle_; }
    void await_suspend(Handle parent) noexcept {
        parent.promise().wait = {RoutineWait::Kind::Child, 0.0, {}, Release()};
    }
    void await_resume() const noexcept {}

private:
    Handle handle_;
};

/// Names a started routine, for StopRoutine. Zero is no routine.
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

namespace detail {
struct WaitAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept { h.promise().wait = std::move(wait); }
    void await_resume() const noexcept {}
};
}  // namespace detail

/// Waits this many seconds of scaled game time (never ends while the time scale is 0).
inline detail::WaitAwaiter Wait(double seconds) {
    return {{RoutineWait::Kind::Seconds, seconds, {}, {}}};
}
/// Waits this many seconds of unscaled time.
inline detail::WaitAwaiter WaitRealtime(double seconds) {
    return {{RoutineWait::Kind::RealSeconds, seconds, {}, {}}};
}
/// Resumes after the next frame's Update.
inline detail::WaitAwaiter NextFrame() {
    return {{RoutineWait::Kind::NextFrame, 0.0, {}, {}}};
}
/// Resumes at the end of this frame, after LateUpdate.
inline detail::WaitAwaiter EndOfFrame() {
    return {{RoutineWait::Kind::EndOfFrame, 0.0, {}, {}}};
}
/// Resumes after the next fixed step.
inline detail::WaitAwaiter FixedStep() {
    return {{RoutineWait::Kind::FixedStep, 0.0, {}, {}}};
}
/// Resumes after the Update of the first frame on which the predicate holds.
inline detail::WaitAwaiter Until(std::function<bool()> predicate) {
    return {{RoutineWait::Kind::Until, 0.0, std::move(predicate), {}}};
}

}  // namespace quillet
