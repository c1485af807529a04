#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/Math.h"
#include "engine/render/MeshRenderer.h"

namespace quillet::render {

struct MeshVertex {
    Vec3 position{0.0f};
    Vec3 normal{0.0f, 1.0f, 0.0f};
};

/// Triangles over shared vertices, each wound so that cross(b - a, c - a) points outwards.
struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
};

/// The primitive shapes, sized like the colliders of their kind: a box of side 1, a ball of
/// diameter 1, a capsule 1 across and 2 long, a cylinder 1 across and 2 long (all along y and
/// centred on the origin); a cone 1 across its base at y = -0.5 with its tip at y = 0.5; a plane
/// of 1 × 1 in x and z facing up. None gives no triangles. `coarse` cuts the round ones into
/// fewer faces (for what covers few pixels, and for shadows).
MeshData BuildPrimitive(PrimitiveKind kind, bool coarse = false);
/// The local extents of a primitive: it lies within ±extent on each axis.
Vec3 PrimitiveExtent(PrimitiveKind kind);

/// A named mesh from content: {"positions": [[x, y, z], ...], "indices": [a, b, c, ...] (each
/// triangle wound so that cross(b - a, c - a) points outwards; the other side is not drawn),
/// "normals": [[x, y, z], ...] (optional: flat normals are made per triangle)}. False with the
/// reason when the data is not a usable mesh.
bool ParseMesh(const nlohmann::json& j, MeshData& out, std::string* error);

}  // namespace quillet::render
