/*
 * Stateless vector, quaternion and scalar helpers over glm, taking and returning angles in degrees
 * and converting to radians inside. Larger functions lean on the small ones: RotateTowards
 * measures with Angle and turns with Slerp, and LookRotation relies on Normalized giving exactly
 * zero for tiny vectors. EulerAngles reverses the rotation order of Euler, so the two must change
 * together.
 */
#include "engine/Math.h"

#include <algorithm>
#include <cmath>

namespace quillet::math {

namespace {
constexpr float kDeg = 0.017453292519943295f;
constexpr float kRad = 57.29577951308232f;

float Wrap360(float a) {
    // fmod keeps the sign, so -90 stays -90 here and becomes 270 below.
    float r = std::fmod(a, 360.0f);
    if (r < 0.0f) r += 360.0f;
    // Rounding noise just under zero, such as -0.00001, would otherwise read as nearly 360 instead
    // of 0.
    if (r >= 360.0f - 1e-4f) r = 0.0f;
    return r;
}
}  // namespace

Quat AngleAxis(float degrees, const Vec3& axis) {
    return glm::angleAxis(degrees * kDeg, Normalized(axis));
}

Quat Euler(float x, float y, float z) {
    // Applied Z first, then X, then Y: q = qY * qX * qZ.
    return glm::angleAxis(y * kDeg, vec3::up) * glm::angleAxis(x * kDeg, vec3::right) *
           glm::angleAxis(z * kDeg, vec3::forward);
}

Vec3 EulerAngles(const Quat& qIn) {
    Quat q = glm::normalize(qIn);
    // Rotation matrix of qY*qX*qZ: m[2][1] (row 1, column 2 in column-major glm is m[2][1]) =
    // -sin(x).
    glm::mat3 m = glm::mat3_cast(q);
    float sx = -m[2][1];
    // Rounding can push the value slightly past 1, where asin gives NaN.
    sx = std::clamp(sx, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // Both atan2 calls use terms scaled by cos(x), which fade to noise near 90 degrees; the limit
    // lies at about 89.2.
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: put all of the remaining turn into Y.
        y = std::atan2(-m[0][2], m[0][0]);
        // Looking straight down or up, only a combination of y and z can be told: Euler(90, 30,
        // 10) comes back as about (90, 20, 0).
        z = 0.0f;
    }
    return {Wrap360(x * kRad), Wrap360(y * kRad), Wrap360(z * kRad)};
}

Quat LookRotation(const Vec3& forwardIn, const Vec3& upIn) {
    Vec3 f = Normalized(forwardIn);
    if (SqrMagnitude(f) == 0.0f) return kIdentity;
    Vec3 up = Normalized(upIn);
    Vec3 r = glm::cross(up, f);
    // A zero up vector ends up here as well, since its cross product is zero.
    if (SqrMagnitude(r) < 1e-12f) {
        // Forward parallel to up: pick any perpendicular right axis.
        r = glm::cross(std::abs(f.y) < 0.99f ? vec3::up : vec3::forward, f);
    }
    r = Normalized(r);
    // Recomputed to be square to both axes; the given up only decides the roll.
    Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}

Quat Slerp(const Quat& a, const Quat& b, float t) {
    t = Clamp01(t);
    // q and -q are the same rotation; flipping one makes the blend take the shorter way.
    Quat bb = glm::dot(a, b) < 0.0f ? -b : b;
    return glm::normalize(glm::slerp(a, bb, t));
}

Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // With 90 degrees to go and a limit of 30, t is 1/3. Slerp clamps t, so a negative limit stays
    // at from.
    return Slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

float Angle(const Quat& a, const Quat& b) {
    float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    // The dot product gives the cosine of half the angle, hence the doubling. Rotations less than
    // about 0.16 degrees apart count as equal, so RotateTowards snaps to its target there.
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * kRad;
}

float Angle(const Vec3& a, const Vec3& b) {
    float denom = std::sqrt(SqrMagnitude(a) * SqrMagnitude(b));
    if (denom < 1e-15f) return 0.0f;
    float c = std::clamp(glm::dot(a, b) / denom, -1.0f, 1.0f);
    return std::acos(c) * kRad;
}

float SignedAngle(const Vec3& a, const Vec3& b, const Vec3& axis) {
    float unsignedAngle = Angle(a, b);
    // Forward to right about up gives 90, right to forward -90; a zero product counts as positive.
    float sign = glm::dot(axis, glm::cross(a, b)) < 0.0f ? -1.0f : 1.0f;
    return unsignedAngle * sign;
}

float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
    return a + (b - a) * Clamp01(t);
}

Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDistance) {
    Vec3 d = target - current;
    float len = Magnitude(d);
    // The zero test prevents a division by zero when maxDistance is negative and current is
    // already at the target.
    if (len <= maxDistance || len == 0.0f) return target;
    return current + d / len * maxDistance;
}

float MoveTowards(float current, float target, float maxDelta) {
    if (std::abs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

Vec3 ClampMagnitude(const Vec3& v, float maxLength) {
    float sq = SqrMagnitude(v);
    // Comparing squares saves the root for short vectors. (3, 4, 0) limited to 2 has 25 > 4 and
    // becomes (1.2, 1.6, 0).
    if (sq > maxLength * maxLength) return v / std::sqrt(sq) * maxLength;
    return v;
}

Vec3 Project(const Vec3& v, const Vec3& onNormal) {
    float sq = SqrMagnitude(onNormal);
    // A near-zero normal projects to zero, so ProjectOnPlane then returns v unchanged.
    if (sq < 1e-15f) return vec3::zero;
    // Dividing by the squared length means onNormal need not be a unit vector.
    return onNormal * (glm::dot(v, onNormal) / sq);
}

Vec3 ProjectOnPlane(const Vec3& v, const Vec3& planeNormal) {
    return v - Project(v, planeNormal);
}

Vec3 Normalized(const Vec3& v) {
    float len = Magnitude(v);
    return len > 1e-5f ? v / len : vec3::zero;
}

float Magnitude(const Vec3& v) {
    return std::sqrt(SqrMagnitude(v));
}
float SqrMagnitude(const Vec3& v) {
    return glm::dot(v, v);
}
float Distance(const Vec3& a, const Vec3& b) {
    return Magnitude(a - b);
}
float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
float Clamp(float v, float lo, float hi) {
    // lo must not be greater than hi: std::clamp is undefined otherwise.
    return std::clamp(v, lo, hi);
}
int Clamp(int v, int lo, int hi) {
    return std::clamp(v, lo, hi);
}
bool Approximately(float a, float b, float tolerance) {
    return std::abs(a - b) <= tolerance;
}

}  // namespace quillet::math
