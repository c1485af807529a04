/*
 * Builds the state of one device from its config, drives it frame by frame and takes it down in
 * order. Step advances the clock, then goes through delivery, scene loads, fixed steps, updates,
 * animation, end-of-frame work and sending, with hooks from the layers above run at set points
 * between. Construction order matters too: the content loader must exist before audio is set up,
 * since the mixer and clip tables are read through it.
 */
#include "engine/Machine.h"

#include <algorithm>

#include "BuildPaths.h"
#include "engine/EngineComponents.h"
#include "engine/MemoryPrefs.h"
#include "engine/audio/SilentAudioDevice.h"

namespace quillet {

std::filesystem::path DefaultContentRoot() {
#ifdef QUILLET_CONTENT_DIR
    return std::filesystem::path(QUILLET_CONTENT_DIR);
#else
    return std::filesystem::path("content");
#endif
}

// Members are initialised in the order the header declares them, so clock_ and log_ must stay
// declared above routines_ and localisation_, which are built from them.
Machine::Machine(MachineConfig config)
    : routines_(clock_, log_),
      random_(config.seed),
      device_(config.device),
      prefs_(config.prefs ? std::move(config.prefs) : std::make_unique<MemoryPrefs>()),
      localisation_(log_) {
    log_.setLevel(config.logLevel);
    if (!config.logName.empty()) {
        std::string name = config.logName;
        // The sink keeps its own copy of the name, because config is gone once the constructor
        // returns.
        log_.setSink([name](LogLevel level, std::string_view text) {
            static_cast<void>(level);
            std::fprintf(stderr, "[%s] %.*s\n", name.c_str(), static_cast<int>(text.size()),
                         text.data());
        });
    }
    if (config.contentRoots.empty()) config.contentRoots.push_back(DefaultContentRoot());
    content_ = std::make_unique<ContentLoader>(*this, config.contentRoots);
    RegisterEngineComponents(content_->registry());
    physics_ = std::make_unique<PhysicsWorld>(*this);
    navigation_ = std::make_unique<NavigationWorld>(*this, std::move(config.navMeshCache));
    animators_ = std::make_unique<AnimatorSystem>(*this);
    SetUpAudio(std::move(config.audioDevice));
    // Only the first root with a "locale" folder is used, even if loading it fails; later roots
    // are not merged in.
    for (auto& root : config.contentRoots) {
        std::error_code ec;
        if (std::filesystem::is_directory(root / "locale", ec)) {
            auto r = localisation_.LoadFolder(root / "locale");
            if (!r.ok()) log_.Error("Machine.Localisation: " + r.message);
            break;
        }
    }
    scenes_ = std::make_unique<SceneManager>(*this);
}

Machine::~Machine() {
    // Objects go while the machine is whole: an OnDestroy may still look things up through it
    // (unique_ptr::reset empties the pointer before the manager's destructor runs).
    std::vector<Ref<GameObject>> roots;
    // Roots are gathered first, so the walk over objects() is finished before anything is
    // destroyed. The check in the next loop passes over a Ref that has become empty meanwhile.
    for (auto& o : scenes_->objects())
        if (!o->transform().parent()) roots.emplace_back(o.get());
    for (auto& r : roots)
        if (r) scenes_->DestroyImmediate(*r);
    scenes_.reset();
    content_.reset();
    services_.Clear();
}

void Machine::SetUpAudio(std::unique_ptr<AudioDevice> device) {
    std::string error;
    // The mixer table is optional: a missing file is no error, while one that cannot be read or
    // loaded is logged and setup goes on.
    if (content_->FindFile("audio/mixer.json")) {
        auto j = content_->ReadJson("audio/mixer.json", error);
        if (!j || !mixer_.Load(*j, error))
            log_.Errorf("Machine.Audio: audio/mixer.json: {}", error);
    }
    // A supplied device ends the setup here; the clip lengths are read just for the silent one.
    if (device) {
        audio_ = std::move(device);
        return;
    }
    std::map<std::string, double> lengths;
    if (content_->FindFile("audio/clips.json")) {
        auto j = content_->ReadJson("audio/clips.json", error);
        if (j && j->is_object()) {
            // Entries that are negative or not numbers are skipped without a message; a length of
            // zero is kept.
            for (auto it = j->begin(); it != j->end(); ++it)
                if (it->is_number() && it->get<double>() >= 0)
                    lengths[it.key()] = it->get<double>();
        } else {
            log_.Errorf("Machine.Audio: audio/clips.json: {}",
                        j ? std::string("expected {\"clip\": seconds}") : error);
        }
    }
    audio_ = std::make_unique<SilentAudioDevice>(std::move(lengths));
}

// Ids count up from 1 and are not reused, so removing an old id cannot hit a newer hook.
int Machine::AddHook(FrameHook hook, std::function<void()> fn) {
    hooks_.push_back({nextHookId_, hook, std::move(fn)});
    return nextHookId_++;
}

void Machine::RemoveHook(int id) {
    std::erase_if(hooks_, [id](const Hook& h) { return h.id == id; });
}

void Machine::RunHooks(FrameHook point) {
    // A hook may add or remove hooks; run what was there when the point began.
    std::vector<int> ids;
    for (auto& h : hooks_)
        if (h.point == point) ids.push_back(h.id);
    for (int id : ids) {
        // Each id is looked up afresh, since an earlier hook may have removed this one or made the
        // vector move its elements.
        auto it =
            std::find_if(hooks_.begin(), hooks_.end(), [id](const Hook& h) { return h.id == id; });
        if (it != hooks_.end()) {
            auto fn = it->fn;  // the hook may remove itself
            fn();
        }
    }
}

void Machine::Step(double dt) {
    if (!(dt >= 0.0)) dt = 0.0;  // NaN and negative frames move nothing
    // Time beyond the cap is dropped, not caught up later, which keeps a long stall from causing a
    // flood of fixed steps.
    dt = std::min(dt, Clock::kMaxDeltaTime);
    Clock& c = clock_;
    ++c.frameCount_;
    c.unscaledDeltaTime_ = dt;
    c.unscaledTime_ += dt;
    // With a time scale of 0 the scaled clock stands still and no fixed time builds up, yet Update
    // still runs and unscaled time goes on.
    c.deltaTime_ = dt * c.timeScale_;
    c.time_ += c.deltaTime_;

    // 1. What arrived.
    RunHooks(FrameHook::Deliver);
    // 2. Scene loads asked for last frame; Start before first updates.
    scenes_->ApplyPendingLoads();
    scenes_->RunStarts();
    // 3. Fixed steps.
    c.accumulator_ += c.deltaTime_;
    // The tolerance lets a sum that rounding left a hair short still count as a full step. What
    // remains carries over to the next frame: 2.5 steps' worth of time runs two and keeps half.
    while (c.accumulator_ >= Clock::kFixedDeltaTime - 1e-9) {
        c.accumulator_ -= Clock::kFixedDeltaTime;
        c.fixedTime_ += Clock::kFixedDeltaTime;
        FixedStep();
    }
    // 4. Update and the routines waiting on time or frames.
    scenes_->RunStarts();
    // The RunStarts just above is repeated for components that appeared during the fixed steps, so
    // that Start still comes before their first Update.
    scenes_->ForEachActiveComponent(&Component::Update, kUpdateHook);
    routines_.Run(RoutineScheduler::Phase::Update);
    // 5. Animation, then LateUpdate.
    animators_->Update(static_cast<float>(c.deltaTime_));
    RunHooks(FrameHook::Animate);
    scenes_->ForEachActiveComponent(&Component::LateUpdate, kLateUpdateHook);
    // 6. End of frame.
    routines_.Run(RoutineScheduler::Phase::EndOfFrame);
    RunHooks(FrameHook::EndOfFrame);
    scenes_->FlushDestroyed();
    // Audio gets the capped but unscaled dt, so slowing the game down does not slow it.
    audio_->Update(dt, mixer_);
    input_.EndFrame();
    // 7. Send.
    RunHooks(FrameHook::Send);
}

void Machine::FixedStep() {
    // Stays set through the hooks and routines below, so they count as part of the fixed step too.
    clock_.inFixedStep_ = true;
    scenes_->ForEachActiveComponent(&Component::FixedUpdate, kFixedUpdateHook);
    navigation_->Step(static_cast<float>(Clock::kFixedDeltaTime));
    physics_->Step(static_cast<float>(Clock::kFixedDeltaTime));
    RunHooks(FrameHook::FixedStep);
    routines_.Run(RoutineScheduler::Phase::FixedStep);
    clock_.inFixedStep_ = false;
}

void Machine::SetApplicationPaused(bool paused) {
    scenes_->BroadcastApplicationPause(paused);
}

}  // namespace quillet
