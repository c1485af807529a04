/*
 * Runs coroutines as stacks of nested frames, one entry per started routine. Start and Run both go
 * through Advance, which resumes the innermost frame until the routine waits, fails or finishes;
 * Run first asks Due whether the wait is over. Whoever gets false from Advance destroys the frames
 * and erases the entry. One serial counter stamps both waits and passes, which tells Due their
 * order.
 */
#include "engine/RoutineScheduler.h"

#include <exception>

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Log.h"

namespace quillet {

RoutineScheduler::~RoutineScheduler() {
    for (auto& [id, entry] : entries_) DestroyStack(entry);
}

RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine) {
    if (!routine.valid()) return {};
    uint64_t id = nextId_++;
    Entry& entry = entries_[id];
    entry.owner = Ref<Component>(owner);
    entry.ownerAddress = &owner;
    ++perOwner_[&owner];
    entry.stack.push_back(routine.Release());
    if (!Advance(entry)) {
        if (auto it = entries_.find(id); it != entries_.end()) {
            DestroyStack(it->second);
            Erase(it);
        }
        // The id is returned even when the routine has already ended; IsRunning then gives false
        // for it.
        return {id};
    }
    return {id};
}

std::map<uint64_t, RoutineScheduler::Entry>::iterator RoutineScheduler::Erase(
    std::map<uint64_t, Entry>::iterator it) {
    // The count is keyed by the plain address because the owner's Ref may already read as none
    // here.
    if (auto n = perOwner_.find(it->second.ownerAddress); n != perOwner_.end() && --n->second == 0)
        perOwner_.erase(n);
    return entries_.erase(it);
}

void RoutineScheduler::DestroyStack(Entry& entry) {
    // Innermost first, since a child may hold references to locals of the parent frame that awaits
    // it.
    for (auto it = entry.stack.rbegin(); it != entry.stack.rend(); ++it) it->destroy();
    entry.stack.clear();
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    auto it = entries_.find(handle.id);
    if (it == entries_.end()) return;
    if (it->second.running) {
        it->second.stopped = true;  // destroyed once it suspends
        return;
    }
    DestroyStack(it->second);
    Erase(it);
}

void RoutineScheduler::StopAll(const Component& owner) {
    if (!perOwner_.count(&owner)) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.ownerAddress == &owner) {
            if (it->second.running) {
                it->second.stopped = true;
                ++it;
            } else {
                DestroyStack(it->second);
                it = Erase(it);
            }
        } else {
            ++it;
        }
    }
}

bool RoutineScheduler::Advance(Entry& entry) {
    while (!entry.stack.empty()) {
        Routine::Handle h = entry.stack.back();
        // Cleared so that a suspension that sets no wait reads as Kind::None, which Due treats
        // like EndOfFrame, and not as the previous wait.
        h.promise().wait = {};
        entry.running = true;
        h.resume();
        entry.running = false;
        if (entry.stopped) return false;
        if (h.promise().error) {
            try {
                std::rethrow_exception(h.promise().error);
            } catch (const std::exception& e) {
                log_.Errorf("RoutineScheduler.Advance: a routine failed: {}", e.what());
            } catch (...) {
                log_.Error("RoutineScheduler.Advance: a routine failed");
            }
            // A failure ends the whole stack: a parent awaiting this child is not resumed.
            return false;
        }
        if (h.done()) {
            h.destroy();
            entry.stack.pop_back();
            continue;  // the parent goes on at once
        }
        RoutineWait& w = h.promise().wait;
        if (w.kind == RoutineWait::Kind::Child) {
            // The wait holds an untyped handle; the cast back fits because Routine::await_suspend
            // stores a Routine::Handle there.
            entry.stack.push_back(Routine::Handle::from_address(w.child.address()));
            continue;
        }
        entry.kind = w.kind;
        entry.predicate = std::move(w.predicate);
        // If a pass has serial 7, a wait begun in it gets 8 and is not due; the next pass gets at
        // least 9, so the wait can end there.
        entry.waitSerial = ++serial_;
        entry.wakeFrame = clock_.frameCount() + 1;
        switch (w.kind) {
            case RoutineWait::Kind::Seconds:
                entry.wakeAt = clock_.time() + w.seconds;
                break;
            case RoutineWait::Kind::RealSeconds:
                entry.wakeAt = clock_.unscaledTime() + w.seconds;
                break;
            default:
                break;
        }
        return true;
    }
    return false;
}

bool RoutineScheduler::Due(const Entry& e, Phase phase, uint64_t passSerial) const {
    if (e.waitSerial >= passSerial) return false;  // began waiting during this pass
    using K = RoutineWait::Kind;
    switch (phase) {
        case Phase::FixedStep:
            return e.kind == K::FixedStep;
        case Phase::EndOfFrame:
            return e.kind == K::EndOfFrame || e.kind == K::None;
        case Phase::Update:
            switch (e.kind) {
                case K::Seconds:
                    // The tolerance lets a clock that rounding leaves just short of the wake time
                    // count as having reached it.
                    return clock_.time() >= e.wakeAt - 1e-9;
                case K::RealSeconds:
                    return clock_.unscaledTime() >= e.wakeAt - 1e-9;
                case K::NextFrame:
                    return clock_.frameCount() >= e.wakeFrame;
                case K::Until:
                    return !e.predicate || e.predicate();
                default:
                    return false;
            }
    }
    return false;
}

void RoutineScheduler::Run(Phase phase) {
    if (entries_.empty()) return;
    uint64_t passSerial = ++serial_;
    // The pass covers the routines there when it began: ids only grow, so those started during
    // it come after the last of them. The entry being advanced stays (stopping a running routine
    // only marks it), but any other may go meanwhile, so the next one is found after each step.
    const uint64_t last = entries_.rbegin()->first;
    for (auto it = entries_.begin(); it != entries_.end() && it->first <= last;) {
        Entry& e = it->second;
        if (!e.owner) {  // the owner went away without stopping it
            DestroyStack(e);
            it = Erase(it);
            continue;
        }
        // Advance is reached only when the wait is over, so an entry still waiting is kept and
        // only a finished, failed or stopped one falls through to removal.
        if (!Due(e, phase, passSerial) || Advance(e)) {
            ++it;
            continue;
        }
        DestroyStack(it->second);
        it = Erase(it);
    }
}

}  // namespace quillet
