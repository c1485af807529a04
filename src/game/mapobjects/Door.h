#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/animation/Animator.h"
#include "engine/physics/BoxCollider.h"

namespace quillet {

/// Opens while a character is near and closes half a second after the last one has left. Every
/// machine runs its own doors from its own contacts; nothing is replicated.
class Door : public Component {
public:
    static constexpr const char* kIsOpenParameter = "IsOpen";
    static constexpr float kClosingCheckPeriod = 0.5f;

    /// Delay between the animation's start and the change of the blocking box.
    float timeToMove = 0.25f;
    std::string interectingLayerName = "Character";
    Ref<BoxCollider> blockingBox;
    Ref<Animator> animator;
    bool isCharacterStaying = false;

    static void Describe(Fields<Door>& f) {
        f.add("timeToMove", &Door::timeToMove)
            .add("interectingLayerName", &Door::interectingLayerName)
            .add("blockingBox", &Door::blockingBox)
            .add("animator", &Door::animator);
    }

    bool IsOpen() const { return isOpen_; }

    void Awake() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;

private:
    void Open();
    void Close();
    Routine ClosingCheck();
    Routine MoveBlockingBox(Vec3 center, Vec3 size);

    bool isOpen_ = false;
    bool closingCheckRunning_ = false;
    RoutineHandle closingCheck_;
    RoutineHandle move_;
};

}  // namespace quillet
