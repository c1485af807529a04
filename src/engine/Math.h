#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace quillet {

// Y is up, +Z forward, +X right; angles in degrees; Euler angles apply Z, then X, then Y.
using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

namespace vec3 {
inline constexpr Vec3 zero{0.0f, 0.0f, 0.0f};
inline constexpr Vec3 one{1.0f, 1.0f, 1.0f};
inline constexpr Vec3 up{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 down{0.0f, -1.0f, 0.0f};
inline constexpr Vec3 forward{0.0f, 0.0f, 1.0f};
inline constexpr Vec3 back{0.0f, 0.0f, -1.0f};
inline constexpr Vec3 right{1.0f, 0.0f, 0.0f};
inline constexpr Vec3 left{-1.0f, 0.0f, 0.0f};
}  // namespace vec3

inline const Quat kIdentity{1.0f, 0.0f, 0.0f, 0.0f};

namespace math {

constexpr float kEpsilon = 1e-5f;

/// Rotation from Euler angles in degrees, applied Z, then X, then Y.
Quat Euler(float x, float y, float z);
inline Quat Euler(const Vec3& degrees) {
    return Euler(degrees.x, degrees.y, degrees.z);
}
/// The Euler angles (degrees, each in [0, 360)) that Euler() turns back into the same rotation.
Vec3 EulerAngles(const Quat& q);
Quat AngleAxis(float degrees, const Vec3& axis);
/// Rotation whose forward (+Z) is `forward` and whose up is as close to `up` as possible.
/// A zero forward gives the identity.
Quat LookRotation(const Vec3& forward, const Vec3& up = vec3::up);
/// Spherical interpolation, t clamped to [0, 1], along the shorter arc.
Quat Slerp(const Quat& a, const Quat& b, float t);
Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees);
/// Angle in degrees between two rotations (0..180).
float Angle(const Quat& a, const Quat& b);
/// Unsigned angle in degrees between two vectors (0..180); 0 when either is zero.
float Angle(const Vec3& a, const Vec3& b);
/// Signed angle from a to b about `axis`, in degrees (-180..180].
float SignedAngle(const Vec3& a, const Vec3& b, const Vec3& axis);

float Lerp(float a, float b, float t);
Vec3 Lerp(const Vec3& a, const Vec3& b, float t);
Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDistance);
float MoveTowards(float current, float target, float maxDelta);
Vec3 ClampMagnitude(const Vec3& v, float maxLength);
Vec3 ProjectOnPlane(const Vec3& v, const Vec3& planeNormal);
Vec3 Project(const Vec3& v, const Vec3& onNormal);
/// Unit vector, or zero for a (near) zero vector.
Vec3 Normalized(const Vec3& v);
float Magnitude(const Vec3& v);
float SqrMagnitude(const Vec3& v);
float Distance(const Vec3& a, const Vec3& b);
float Clamp01(float v);
float Clamp(float v, float lo, float hi);
int Clamp(int v, int lo, int hi);
bool Approximately(float a, float b, float tolerance = kEpsilon);

}  // namespace math
}  // namespace quillet
