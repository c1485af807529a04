/*
 * Builds figure parts from unit primitives. A shape carries its size in its model matrix, and a
 * part carries a scale-free frame that its shapes are relative to. Limb and Framed make parts,
 * Place moves a whole set into the world, and EmitParts multiplies frame and shape together for
 * drawing. Because the scale stays in the shapes, a frame can be read as plain position and
 * rotation.
 */
#include "render/character/FigureShapes.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace quillet::render {

void EmitParts(const std::vector<FigurePart>& parts, DrawList& out) {
    for (const FigurePart& part : parts)
        for (const DrawItem& shape : part.shapes) {
            DrawItem item = shape;
            item.model = part.frame * shape.model;
            out.items.push_back(std::move(item));
        }
}

namespace shapes {

Mat4 Rigid(const Vec3& position, const Quat& rotation) {
    Mat4 m = glm::mat4_cast(glm::normalize(rotation));
    m[3] = Vec4(position, 1.0f);
    return m;
}

Quat FromTo(const Vec3& from, const Vec3& to) {
    Vec3 a = math::Normalized(from);
    Vec3 b = math::Normalized(to);
    // A zero input cannot reach length 1, so it yields no rotation. The nearly parallel cases also
    // leave early, because their cross product is close to zero and gives no usable axis.
    if (math::SqrMagnitude(a) < 0.5f || math::SqrMagnitude(b) < 0.5f) return kIdentity;
    float d = glm::dot(a, b);
    if (d > 0.99999f) return kIdentity;
    if (d < -0.99999f) {
        // Half a turn about any axis across `a`.
        Vec3 axis = glm::cross(a, std::abs(a.x) < 0.9f ? vec3::right : vec3::up);
        return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
    }
    Vec3 axis = glm::normalize(glm::cross(a, b));
    return glm::angleAxis(std::acos(std::clamp(d, -1.0f, 1.0f)), axis);
}

DrawItem Solid(PrimitiveKind kind, const Vec3& centre, const Vec3& size, const Color& color,
               const Quat& rotation) {
    DrawItem item;
    item.primitive = kind;
    item.model = glm::scale(Rigid(centre, rotation), size);
    item.color = color;
    return item;
}

FigurePart Limb(FigurePartId id, const Vec3& from, const Vec3& to, float radius,
                const Color& color) {
    Vec3 along = to - from;
    // Joints closer together than the capsule's width still get a capsule as long as it is wide.
    float length = std::max(math::Magnitude(along), 2.0f * radius);
    FigurePart part;
    part.id = id;
    part.radius = radius;
    part.frame = Rigid((from + to) * 0.5f, FromTo(vec3::up, along));
    // The capsule is 2 long unscaled.
    part.shapes.push_back(Solid(PrimitiveKind::Capsule, vec3::zero,
                                {2.0f * radius, length * 0.5f, 2.0f * radius}, color));
    return part;
}

Mat4 RigidOf(const Mat4& m) {
    Vec3 x(m[0]), y(m[1]), z(m[2]);
    auto unit = [](const Vec3& v, const Vec3& fallback) {
        float l = math::Magnitude(v);
        return l > 1e-6f ? v / l : fallback;
    };
    Mat4 r{1.0f};
    r[0] = Vec4(unit(x, vec3::right), 0.0f);
    r[1] = Vec4(unit(y, vec3::up), 0.0f);
    r[2] = Vec4(unit(z, vec3::forward), 0.0f);
    r[3] = m[3];
    return r;
}

// Splits a uniform scale k off the matrix. With k = 2 a part at height 1.15 moves to 2.30 and its
// radius of 0.22 becomes 0.44, while its frame stays rigid. The scale is read from the x axis
// alone, and one that is zero or not finite counts as 1.
std::vector<FigurePart> Place(std::vector<FigurePart> parts, const Mat4& world) {
    float k = math::Magnitude(Vec3(world[0]));
    if (!(k > 1e-6f) || !std::isfinite(k)) k = 1.0f;
    Mat4 rigid = RigidOf(world);
    Mat4 grow = glm::scale(Mat4{1.0f}, Vec3(k));
    for (FigurePart& part : parts) {
        Mat4 local = part.frame;
        local[3] = Vec4(Vec3(local[3]) * k, 1.0f);
        part.frame = rigid * local;
        part.radius *= k;
        for (DrawItem& shape : part.shapes) shape.model = grow * shape.model;
    }
    return parts;
}

FigurePart Framed(FigurePartId id, const Mat4& frame, float radius, std::vector<DrawItem> items) {
    FigurePart part;
    part.id = id;
    part.frame = frame;
    part.radius = radius;
    Mat4 inverse = glm::inverse(frame);
    // Cancels the frame that EmitParts multiplies in again, so the items stay where they were in
    // the world.
    for (DrawItem& item : items) item.model = inverse * item.model;
    part.shapes = std::move(items);
    return part;
}

Vec3 Elbow(const Vec3& root, const Vec3& target, float upper, float lower, const Vec3& bend) {
    Vec3 along = target - root;
    float d = math::Magnitude(along);
    if (d < 1e-5f) return root + math::Normalized(bend) * upper;
    Vec3 dir = along / d;
    if (d >= upper + lower) return root + dir * (d * upper / (upper + lower));
    // Law of cosines: x is how far along the line the elbow stands, h how far beside it. Bones of
    // 0.36 and a target 0.60 away give x = 0.30 and h of about 0.20. A target too near to form a
    // triangle would need the root of a negative number, so h becomes 0.
    float x = (upper * upper - lower * lower + d * d) / (2.0f * d);
    float h = std::sqrt(std::max(0.0f, upper * upper - x * x));
    Vec3 side = bend - dir * glm::dot(bend, dir);
    // A bend direction along the limb has no sideways part, so another axis is tried; the second
    // try covers a limb lying along x.
    if (math::SqrMagnitude(side) < 1e-8f) side = glm::cross(dir, vec3::right);
    if (math::SqrMagnitude(side) < 1e-8f) side = glm::cross(dir, vec3::forward);
    return root + dir * x + math::Normalized(side) * h;
}

Color Shade(const Color& c, float factor) {
    auto f = [factor](float v) { return std::clamp(v * factor, 0.0f, 1.0f); };
    return {f(c.r), f(c.g), f(c.b), c.a};
}

Color Mix(const Color& a, const Color& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a};
}

}  // namespace shapes
}  // namespace quillet::render
