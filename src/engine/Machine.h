#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/ContentLoader.h"
#include "engine/DeviceInfo.h"
#include "engine/Input.h"
#include "engine/Localisation.h"
#include "engine/Log.h"
#include "engine/Prefs.h"
#include "engine/Random.h"
#include "engine/RoutineScheduler.h"
#include "engine/SceneManager.h"
#include "engine/ServiceRegistry.h"
#include "engine/TypeCasts.h"
#include "engine/animation/AnimatorSystem.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/camera/CameraRegistry.h"
#include "engine/navigation/NavigationWorld.h"
#include "engine/physics/PhysicsWorld.h"

namespace quillet {

/// How a machine is built.
struct MachineConfig {
    uint64_t seed = 1;
    /// Content folders, searched in order; empty means the source tree's content/.
    std::vector<std::filesystem::path> contentRoots;
    /// The preferences store; null means an in-memory one.
    std::unique_ptr<PrefsStore> prefs;
    DeviceInfo device;
    LogLevel logLevel = LogLevel::Info;
    /// Name shown in front of this machine's log lines ("" for none): tells machines apart in a
    /// process that runs several.
    std::string logName;
    /// Where sounds go; null means a silent device that records what played.
    std::unique_ptr<AudioDevice> audioDevice;
    /// Finished navigation meshes, shareable between machines and kept across matches; null
    /// means one of the machine's own, in memory.
    std::shared_ptr<NavMeshBakeCache> navMeshCache;
};

/// Points in the frame where the layers above the engine plug in their work.
enum class FrameHook {
    Deliver,     // 1: room messages, finished backend/social/advert requests
    FixedStep,   // 3: after each fixed step's FixedUpdate (physics, triggers)
    Animate,     // 5: animation parameters and inverse kinematics, before LateUpdate
    EndOfFrame,  // 6: after the end-of-frame routines, before deferred destruction
    Send,        // 7: the room client's flush
};

/// One device running the game: it owns every piece of state a device has. There is no other
/// place for mutable state, so several machines can run side by side in one process.
class Machine {
public:
    explicit Machine(MachineConfig config = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    /// Runs one frame of dt seconds of real time, in the engine's fixed order.
    void Step(double dt);
    /// Tells every active component that the application was paused or resumed.
    void SetApplicationPaused(bool paused);

    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }
    RoutineScheduler& routines() { return routines_; }
    SceneManager& scenes() { return *scenes_; }
    ContentLoader& content() { return *content_; }
    Random& random() { return random_; }
    Log& log() { return log_; }
    PrefsStore& prefs() { return *prefs_; }
    Localisation& localisation() { return localisation_; }
    DeviceInfo& device() { return device_; }
    Input& input() { return input_; }
    ServiceRegistry& services() { return services_; }
    PhysicsWorld& physics() { return *physics_; }
    NavigationWorld& navigation() { return *navigation_; }
    AnimatorSystem& animators() { return *animators_; }
    CameraRegistry& cameras() { return cameras_; }
    AudioDevice& audio() { return *audio_; }
    AudioMixer& mixer() { return mixer_; }
    /// Remembered answers of "is this component a T" for look-ups by type.
    TypeCasts& casts() { return casts_; }
    /// The next value of the clock that stamps transform changes (see Transform::worldStamp).
    uint64_t NextTransformStamp() { return ++transformClock_; }

    /// The game asks to end the application; the program running the machine closes it.
    void Quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    /// Registers work at a point of the frame; returns an id for RemoveHook.
    int AddHook(FrameHook hook, std::function<void()> fn);
    void RemoveHook(int id);

    // Shorthands for the scene manager and content loader.
    GameObject& CreateObject(const std::string& name) { return scenes_->CreateObject(name); }
    GameObject* Instantiate(const std::string& templateName, const Vec3& position = vec3::zero,
                            const Quat& rotation = kIdentity, Transform* parent = nullptr) {
        return content_->Instantiate(templateName, position, rotation, parent);
    }
    void Destroy(GameObject& object) { scenes_->Destroy(object); }
    void Destroy(Component& component) { scenes_->Destroy(component); }
    template <typename T>
    T* Instance() {
        return scenes_->Instance<T>();
    }

private:
    void RunHooks(FrameHook hook);
    /// One fixed step: FixedUpdate, navigation, physics, the fixed-step hooks and routines.
    void FixedStep();
    void SetUpAudio(std::unique_ptr<AudioDevice> device);

    Log log_;
    Clock clock_;
    uint64_t transformClock_ = 0;
    TypeCasts casts_;
    RoutineScheduler routines_;
    Random random_;
    DeviceInfo device_;
    Input input_;
    std::unique_ptr<PrefsStore> prefs_;
    Localisation localisation_;
    ServiceRegistry services_;
    struct Hook {
        int id;
        FrameHook point;
        std::function<void()> fn;
    };
    std::vector<Hook> hooks_;
    int nextHookId_ = 1;
    bool quitRequested_ = false;
    std::unique_ptr<ContentLoader> content_;
    // These go after the scenes: objects leave them as they are destroyed.
    std::unique_ptr<PhysicsWorld> physics_;
    std::unique_ptr<NavigationWorld> navigation_;
    std::unique_ptr<AnimatorSystem> animators_;
    CameraRegistry cameras_;
    std::unique_ptr<AudioDevice> audio_;
    AudioMixer mixer_;
    // Last, so that objects go (with their OnDestroy) while everything they use is still here.
    std::unique_ptr<SceneManager> scenes_;
};

/// The source tree's content folder (also the default content root).
std::filesystem::path DefaultContentRoot();

}  // namespace quillet
