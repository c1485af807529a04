#include "render/input/MouseAimSolver.h"

#include <cmath>

#include "engine/Machine.h"
#include "engine/camera/Camera.h"
#include "game/character/CharacterState.h"
#include "services/room/RoomService.h"

namespace quillet::render {

namespace {

constexpr float kZeroSqr = 1e-8f;
/// Below this a camera looks straight down; the same test as the hero's control makes.
constexpr float kStraightDownSqr = 1e-12f;

float Length(const Vec2& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

Vec3 Flat(Vec3 v) {
    v.y = 0.0f;
    return v;
}

/// Solves w = v × forward + h × right on the ground plane for (h, v): the stick deflection
/// that the hero's control turns into the world direction w.
std::optional<Vec2> SticksFor(const Vec3& w, const Vec3& forward, const Vec3& right) {
    float det = forward.z * right.x - forward.x * right.z;
    if (std::fabs(det) < 1e-6f) return std::nullopt;
    float v = (w.z * right.x - w.x * right.z) / det;
    float h = (forward.z * w.x - forward.x * w.z) / det;
    return Vec2(h, v);
}

}  // namespace

std::optional<Vec2> MouseAimSolver::Solve(Machine& machine, const Vec2& pointer,
                                          float screenHeight) const {
    RoomService* room = machine.services().Get<RoomService>();
    if (!room || !room->inRoom()) return std::nullopt;
    CharacterState* hero =
        CharacterState::GetCharacterWithPlayerAndCharacterId(machine, room->localMember(), 0);
    Camera* camera = Camera::main(machine);
    if (!hero || !camera) return std::nullopt;

    Vec3 heroAt = hero->transform().position();
    Vec3 onScreen = camera->WorldToScreenPoint(heroAt);
    if (onScreen.z <= 0.0f) return std::nullopt;  // behind the camera
    float h = screenHeight;
    // Screen points from the camera have their origin at the bottom left; the window's at the top.
    Vec2 heroPoint(onScreen.x, h - onScreen.y);
    Vec2 offset = pointer - heroPoint;
    if (Length(offset) < deadZone_) return Vec2(0.0f);

    // The hero's control reads the aim against the camera's flattened forward and its right.
    Transform& t = camera->transform();
    Vec3 flat = Flat(t.forward());
    if (math::SqrMagnitude(flat) <= kStraightDownSqr) flat = Flat(t.up());
    Vec3 forward = math::Normalized(flat);
    Vec3 right = t.right();

    // The ground point under the pointer, at the hero's height, gives the world direction; a
    // tilted camera squeezes the screen's vertical, so the screen offset alone would mislead.
    Ray ray = camera->ScreenPointToRay({pointer.x, h - pointer.y});
    std::optional<Vec2> sticks;
    if (std::fabs(ray.direction.y) > 1e-4f) {
        float distance = (heroAt.y - ray.origin.y) / ray.direction.y;
        if (distance > 0.0f) {
            Vec3 w = Flat(ray.origin + distance * ray.direction - heroAt);
            if (math::SqrMagnitude(w) > kZeroSqr) sticks = SticksFor(w, forward, right);
        }
    }
    // A pointer above the horizon: screen right is the camera's right, screen up its forward.
    if (!sticks) sticks = Vec2(offset.x, -offset.y);
    float length = Length(*sticks);
    if (length <= 0.0f) return Vec2(0.0f);
    return *sticks / length;
}

}  // namespace quillet::render
