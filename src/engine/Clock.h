#pragma once

#include <cstdint>

namespace quillet {

/// The time of one machine, advanced only by Machine::Step. Game code never reads the wall clock.
class Clock {
public:
    static constexpr double kFixedDeltaTime = 0.02;
    /// The longest frame the simulation takes at once; longer frames are cut to this.
    static constexpr double kMaxDeltaTime = 1.0 / 3.0;

    /// Scaled game time and the current frame's (or fixed step's) share of it.
    double time() const { return inFixedStep_ ? fixedTime_ : time_; }
    float deltaTime() const {
        return static_cast<float>(inFixedStep_ ? kFixedDeltaTime * (timeScale_ > 0 ? 1.0 : 0.0)
                                               : deltaTime_);
    }
    double fixedTime() const { return fixedTime_; }
    float fixedDeltaTime() const { return static_cast<float>(kFixedDeltaTime); }
    /// Unscaled ("real") time: the sum of the frames' dt.
    double unscaledTime() const { return unscaledTime_; }
    float unscaledDeltaTime() const { return static_cast<float>(unscaledDeltaTime_); }
    double realtimeSinceStartup() const { return unscaledTime_; }
    float timeScale() const { return static_cast<float>(timeScale_); }
    void setTimeScale(double scale) { timeScale_ = scale < 0 ? 0 : scale; }
    uint64_t frameCount() const { return frameCount_; }
    bool inFixedStep() const { return inFixedStep_; }

private:
    friend class Machine;

    double time_ = 0.0;
    double deltaTime_ = 0.0;
    double fixedTime_ = 0.0;
    double unscaledTime_ = 0.0;
    double unscaledDeltaTime_ = 0.0;
    double timeScale_ = 1.0;
    double accumulator_ = 0.0;
    uint64_t frameCount_ = 0;
    bool inFixedStep_ = false;
};

}  // namespace quillet
