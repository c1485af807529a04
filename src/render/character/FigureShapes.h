#pragma once

#include "engine/Color.h"
#include "engine/Math.h"
#include "render/character/FigurePart.h"

namespace quillet::render {

/// Building blocks of the figures. Primitives are unit-sized like the colliders of their kind:
/// a box of side 1, a ball of diameter 1, a capsule 1 across and 2 long along its y axis.
namespace shapes {

/// A frame without scale.
Mat4 Rigid(const Vec3& position, const Quat& rotation = kIdentity);
/// The shortest rotation taking direction `from` onto direction `to` (both non-zero).
Quat FromTo(const Vec3& from, const Vec3& to);

/// A solid of `size` (full extents) centred at `centre` of its part's frame.
DrawItem Solid(PrimitiveKind kind, const Vec3& centre, const Vec3& size, const Color& color,
               const Quat& rotation = kIdentity);
/// A part whose frame sits halfway between the joints with its y axis from `from` to `to`, and
/// a capsule of `radius` reaching both joints.
FigurePart Limb(FigurePartId id, const Vec3& from, const Vec3& to, float radius,
                const Color& color);

/// Parts built in an object's own space, put into the world by its matrix: frames stay rigid
/// and a uniform scale of the object (the io mode's growth) goes into the shapes.
std::vector<FigurePart> Place(std::vector<FigurePart> parts, const Mat4& world);
/// A part of solids already in world space, framed at `frame` (rigid).
FigurePart Framed(FigurePartId id, const Mat4& frame, float radius, std::vector<DrawItem> items);
/// The rigid part of a matrix (scale removed).
Mat4 RigidOf(const Mat4& m);
/// Solves a two-bone limb: the elbow (or knee) between `root` and `target`, bent towards
/// `bend`; a target beyond reach stretches the limb straight.
Vec3 Elbow(const Vec3& root, const Vec3& target, float upper, float lower, const Vec3& bend);

/// Darker (factor below 1) or lighter; alpha kept.
Color Shade(const Color& c, float factor);
/// From a to b by t in 0..1; alpha of a.
Color Mix(const Color& a, const Color& b, float t);

}  // namespace shapes
}  // namespace quillet::render
