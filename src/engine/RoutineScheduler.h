#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/Ref.h"
#include "engine/Routine.h"

namespace quillet {

class Component;
class Clock;
class Log;

/// Runs the routines of one machine. Each routine belongs to a component and dies with it.
class RoutineScheduler {
public:
    enum class Phase { FixedStep, Update, EndOfFrame };

    RoutineScheduler(const Clock& clock, Log& log) : clock_(clock), log_(log) {}
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    /// Runs the routine at once up to its first wait and keeps it if it has not finished.
    RoutineHandle Start(Component& owner, Routine routine);
    void Stop(RoutineHandle handle);
    void StopAll(const Component& owner);
    /// Resumes every routine whose wait of this phase is over, in start order.
    void Run(Phase phase);
    bool IsRunning(RoutineHandle handle) const { return entries_.count(handle.id) != 0; }
    size_t count() const { return entries_.size(); }

private:
    struct Entry {
        Ref<Component> owner;
        const Component* ownerAddress = nullptr;
        std::vector<Routine::Handle> stack;  // innermost last
        RoutineWait::Kind kind = RoutineWait::Kind::None;
        double wakeAt = 0.0;
        std::function<bool()> predicate;
        uint64_t waitSerial = 0;
        uint64_t wakeFrame = 0;
        bool running = false;
        bool stopped = false;
    };

    /// Resumes the innermost routine until it waits again or the whole stack has finished.
    /// Returns false when the entry is done and must go.
    bool Advance(Entry& entry);
    void DestroyStack(Entry& entry);
    bool Due(const Entry& entry, Phase phase, uint64_t passSerial) const;
    std::map<uint64_t, Entry>::iterator Erase(std::map<uint64_t, Entry>::iterator it);

    const Clock& clock_;
    Log& log_;
    std::map<uint64_t, Entry> entries_;
    // How many entries each owner address has, so that stopping an owner's routines looks at
    // the entries only when it has some.
    std::unordered_map<const Component*, size_t> perOwner_;
    uint64_t nextId_ = 1;
    uint64_t serial_ = 0;
};

}  // namespace quillet
