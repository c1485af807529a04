#pragma once

#include "engine/GameObject.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class Camera;
class CharacterInventory;
class CharacterMovement;
class CharacterState;

/// The local player's joysticks drive its own hero: one stick moves, the other aims, both
/// relative to the camera's horizontal orientation; "Fire" held fires. Runs on the owner's hero
/// only, while the room connection is up.
class CharacterControl : public NetworkBehaviour {
public:
    static constexpr const char* kNoCameraWarning =
        "Warning: no main camera found. Third person character needs a Camera tagged "
        "\"MainCamera\", for camera-relative controls.";

    Ref<CharacterMovement> characterMovement;
    Ref<CharacterInventory> characterInventory;
    Ref<CharacterState> characterState;
    Vec3 moveVector{0.0f};
    Vec3 aimVector{0.0f};
    Ref<Camera> cameraToUse;
    /// The camera's forward flattened to the horizontal plane (its up when it looks straight
    /// down), normalised.
    Vec3 cameraForward = vec3::forward;

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void Update() override;

private:
    bool Drives() const;
    bool CanAct();
};

}  // namespace quillet
