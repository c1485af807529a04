#include "render/ShadowFit.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "render/PrimitiveMeshes.h"

namespace quillet::render {

namespace {

/// How far along the camera's view a ray that meets neither height is followed.
constexpr float kMaxViewDistance = 150.0f;

}  // namespace

Bounds SolidBox(const Solid& s) {
    Bounds b;
    Vec3 e = s.primitive == PrimitiveKind::None ? Vec3(0.5f) : PrimitiveExtent(s.primitive);
    for (int i = 0; i < 8; ++i) {
        Vec3 corner((i & 1) ? e.x : -e.x, (i & 2) ? e.y : -e.y, (i & 4) ? e.z : -e.z);
        b.Add(Vec3(s.model * Vec4(corner, 1.0f)));
    }
    return b;
}

Bounds SolidBounds(const std::vector<Solid>& solids) {
    Bounds b;
    for (const Solid& s : solids) {
        Bounds one = SolidBox(s);
        b.Add(one.min);
        b.Add(one.max);
    }
    return b;
}

void SkipGroundCasters(std::vector<Solid>& solids) {
    constexpr float kTolerance = 0.01f;
    float lowest = 1e30f;
    for (const Solid& s : solids)
        if (s.castsShadow) lowest = std::min(lowest, SolidBox(s).max.y);
    for (Solid& s : solids)
        if (s.castsShadow && SolidBox(s).max.y <= lowest + kTolerance) s.castsShadow = false;
}

Mat4 FitShadow(const CameraView& camera, const Vec3& lightDirection, const Bounds& scene,
               int resolution) {
    Vec3 dir = math::Normalized(lightDirection);
    if (math::Magnitude(dir) < 0.5f) dir = vec3::down;
    Bounds world = scene;
    if (world.empty()) {
        world.Add(camera.position - Vec3(10.0f));
        world.Add(camera.position + Vec3(10.0f));
    }

    // Where the corners of the camera's view meet the lowest and the highest solid.
    Mat4 inverse = glm::inverse(camera.viewProjection());
    std::vector<Vec3> seen;
    for (float x : {-1.0f, 1.0f})
        for (float y : {-1.0f, 1.0f}) {
            Vec4 n = inverse * Vec4(x, y, -1.0f, 1.0f);
            Vec4 f = inverse * Vec4(x, y, 1.0f, 1.0f);
            Vec3 a = Vec3(n) / n.w, b = Vec3(f) / f.w;
            Vec3 ray = b - a;
            float length = std::min(math::Magnitude(ray), kMaxViewDistance);
            Vec3 d = math::Normalized(ray);
            for (float h : {world.min.y, world.max.y}) {
                float t = std::abs(d.y) > 1e-5f ? (h - a.y) / d.y : -1.0f;
                if (t < 0.0f || t > length) t = length;
                seen.push_back(a + d * t);
            }
        }
    // Nothing outside the scene needs a shadow.
    for (Vec3& p : seen) p = glm::clamp(p, world.min, world.max);

    // A light view anchored at the world's origin: only the window onto it follows the camera.
    Vec3 up = std::abs(dir.y) > 0.99f ? vec3::forward : vec3::up;
    Mat4 view = glm::lookAt(-dir, Vec3(0.0f), up);

    Bounds ls;
    for (const Vec3& p : seen) ls.Add(Vec3(view * Vec4(p, 1.0f)));
    float zMin = 1e30f, zMax = -1e30f;
    for (int i = 0; i < 8; ++i) {
        Vec3 corner((i & 1) ? world.max.x : world.min.x, (i & 2) ? world.max.y : world.min.y,
                    (i & 4) ? world.max.z : world.min.z);
        float z = (view * Vec4(corner, 1.0f)).z;
        zMin = std::min(zMin, z);
        zMax = std::max(zMax, z);
    }
    // Whole texels, so the shadows' edges keep still while the camera glides.
    float extent = std::max({ls.max.x - ls.min.x, ls.max.y - ls.min.y, 1.0f}) * 1.02f;
    float texel = extent / static_cast<float>(std::max(resolution, 1));
    Vec2 mid((ls.min.x + ls.max.x) * 0.5f, (ls.min.y + ls.max.y) * 0.5f);
    mid = glm::floor(mid / texel) * texel;
    float half = extent * 0.5f;
    // View space looks down -z: the near plane is at -zMax.
    Mat4 projection = glm::ortho(mid.x - half, mid.x + half, mid.y - half, mid.y + half,
                                 -zMax - 1.0f, -zMin + 1.0f);
    return projection * view;
}

}  // namespace quillet::render
