/*
 * Builds triangle lists for the primitive shapes and checks meshes given as JSON. BuildPrimitive
 * picks a shape function; the round shapes describe a half outline as profile points, which
 * AddRevolution turns about y, while AddDisc closes flat ends. Both append to the mesh and offset
 * their indices by the vertices already there, so parts can be joined in any order. The winding
 * rule, cross(b - a, c - a) pointing outwards, has to survive a change in any builder, or culling
 * hides the wrong side.
 */
#include "render/PrimitiveMeshes.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace quillet::render {

namespace {

constexpr float kPi = 3.14159265358979f;
/// How finely a round primitive is cut: around the y axis, and pole to pole of a ball.
struct Detail {
    int segments;
    int rings;
};
constexpr Detail kFine{20, 12};
constexpr Detail kCoarse{12, 8};

// Splits along the diagonal a-c; both triangles keep the turning sense of a, b, c, d.
void AddQuad(MeshData& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
}

MeshData Box() {
    MeshData m;
    // Each face: its normal and two in-face axes u, v with u × v = normal.
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& n : normals) {
        // u only has to be perpendicular to n: z serves the top and bottom faces, y the other
        // four.
        Vec3 u = std::abs(n.y) > 0.5f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
        Vec3 v = glm::cross(n, u);
        // Corners are not shared between faces, since each face needs its own normal: 24 vertices
        // and 36 indices in all.
        auto base = static_cast<uint32_t>(m.vertices.size());
        for (auto [su, sv] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
            m.vertices.push_back(
                {0.5f * (n + static_cast<float>(su) * u + static_cast<float>(sv) * v), n});
        // Wind the quad so that its edges' cross product points along n.
        Vec3 e1 = m.vertices[base + 1].position - m.vertices[base].position;
        Vec3 e2 = m.vertices[base + 2].position - m.vertices[base].position;
        if (glm::dot(glm::cross(e1, e2), n) > 0)
            AddQuad(m, base, base + 1, base + 2, base + 3);
        else
            AddQuad(m, base, base + 3, base + 2, base + 1);
    }
    return m;
}

/// A surface of revolution about y through the profile points (radius, y, normal's radial and y
/// parts), from bottom to top; rings with a zero radius close the ends.
struct ProfilePoint {
    float radius, y, nr, ny;
};

void AddRevolution(MeshData& m, const std::vector<ProfilePoint>& profile, Detail d) {
    const int kSegments = d.segments;
    auto base = static_cast<uint32_t>(m.vertices.size());
    // Each ring repeats its first vertex at the full turn: 20 segments make 21 vertices, the row
    // length used below.
    for (const ProfilePoint& p : profile)
        for (int s = 0; s <= kSegments; ++s) {
            float a = 2.0f * kPi * static_cast<float>(s) / kSegments;
            float c = std::cos(a), sn = std::sin(a);
            m.vertices.push_back({{p.radius * c, p.y, p.radius * sn},
                                  math::Normalized(Vec3(p.nr * c, p.ny, p.nr * sn))});
        }
    const auto row = static_cast<uint32_t>(kSegments + 1);
    // The r + 1 form keeps an empty profile from wrapping the unsigned size below zero.
    for (uint32_t r = 0; r + 1 < profile.size(); ++r)
        for (uint32_t s = 0; s < static_cast<uint32_t>(kSegments); ++s) {
            uint32_t a = base + r * row + s, b = a + 1, c = a + row + 1, d = a + row;
            // Up the profile, then round the angle (+x towards +z): their cross product points
            // outwards.
            AddQuad(m, a, d, c, b);
        }
}

void AddDisc(MeshData& m, float y, float radius, bool up, Detail d) {
    const int kSegments = d.segments;
    // The disc has vertices of its own, so the edge to a side stays sharp instead of sharing a
    // smoothed normal.
    auto centre = static_cast<uint32_t>(m.vertices.size());
    Vec3 n = up ? vec3::up : vec3::down;
    m.vertices.push_back({{0, y, 0}, n});
    for (int s = 0; s <= kSegments; ++s) {
        float a = 2.0f * kPi * static_cast<float>(s) / kSegments;
        m.vertices.push_back({{radius * std::cos(a), y, radius * std::sin(a)}, n});
    }
    for (uint32_t s = 0; s < static_cast<uint32_t>(kSegments); ++s) {
        uint32_t a = centre + 1 + s, b = a + 1;
        // The rim runs from +x towards +z, which crosses to -y; facing up therefore takes the
        // corners in reverse.
        if (up)
            m.indices.insert(m.indices.end(), {centre, b, a});
        else
            m.indices.insert(m.indices.end(), {centre, a, b});
    }
}

/// Half a ball of `radius` around (0, centreY, 0), the upper or the lower one.
std::vector<ProfilePoint> Cap(float radius, float centreY, bool upper, Detail d) {
    std::vector<ProfilePoint> out;
    // A half has rings / 2 steps and one point more: 12 rings give 7 points, 15 degrees apart.
    const int half = d.rings / 2;
    for (int r = 0; r <= half; ++r) {
        float t = static_cast<float>(r) / static_cast<float>(half);  // bottom to top of the half
        // The upper half climbs from 0 to 90 degrees, the lower from -90 to 0, so that either runs
        // bottom to top as AddRevolution expects.
        float phi = upper ? t * 0.5f * kPi : -(1.0f - t) * 0.5f * kPi;
        out.push_back({radius * std::cos(phi), centreY + radius * std::sin(phi), std::cos(phi),
                       std::sin(phi)});
    }
    return out;
}

MeshData Sphere(Detail d) {
    MeshData m;
    std::vector<ProfilePoint> p = Cap(0.5f, 0.0f, false, d);
    std::vector<ProfilePoint> top = Cap(0.5f, 0.0f, true, d);
    // Both halves hold the equator; the upper one's is skipped so no ring is doubled.
    p.insert(p.end(), top.begin() + 1, top.end());
    AddRevolution(m, p, d);
    return m;
}

MeshData Capsule(Detail d) {
    MeshData m;
    std::vector<ProfilePoint> p = Cap(0.5f, -0.5f, false, d);
    std::vector<ProfilePoint> top = Cap(0.5f, 0.5f, true, d);
    // Here both equators stay: they lie at y = -0.5 and 0.5, and the band between them is the
    // straight side.
    p.insert(p.end(), top.begin(), top.end());
    AddRevolution(m, p, d);
    return m;
}

MeshData Cylinder(Detail d) {
    MeshData m;
    AddRevolution(m, {{0.5f, -1.0f, 1, 0}, {0.5f, 1.0f, 1, 0}}, d);
    AddDisc(m, 1.0f, 0.5f, true, d);
    AddDisc(m, -1.0f, 0.5f, false, d);
    return m;
}

// The tip ring has no radius but still a full row of vertices, each with the normal of its own
// direction, so the side shades smoothly up to the point.
MeshData Cone(Detail d) {
    MeshData m;
    // The side's normal leans up by the slope: radius 0.5 over height 1.
    AddRevolution(m, {{0.5f, -0.5f, 1, 0.5f}, {0.0f, 0.5f, 1, 0.5f}}, d);
    AddDisc(m, -0.5f, 0.5f, false, d);
    return m;
}

MeshData Plane() {
    MeshData m;
    for (auto [x, z] : {std::pair{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}})
        m.vertices.push_back({{x, 0, z}, vec3::up});
    // +x then +z crosses to -y: the quad runs the other way round to face up.
    AddQuad(m, 0, 3, 2, 1);
    return m;
}

// Accepts exactly three numbers that are finite as floats; out may be partly written when it
// returns false.
bool ReadVec3(const nlohmann::json& j, Vec3& out) {
    if (!j.is_array() || j.size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
        if (!j[static_cast<size_t>(i)].is_number()) return false;
        out[i] = j[static_cast<size_t>(i)].get<float>();
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

}  // namespace

MeshData BuildPrimitive(PrimitiveKind kind, bool coarse) {
    const Detail d = coarse ? kCoarse : kFine;
    switch (kind) {
        case PrimitiveKind::Box:
            return Box();
        case PrimitiveKind::Sphere:
            return Sphere(d);
        case PrimitiveKind::Capsule:
            return Capsule(d);
        case PrimitiveKind::Cylinder:
            return Cylinder(d);
        case PrimitiveKind::Cone:
            return Cone(d);
        case PrimitiveKind::Plane:
            return Plane();
        case PrimitiveKind::None:
            break;
    }
    // None, and a value outside the enum, end up here with an empty mesh.
    return {};
}

Vec3 PrimitiveExtent(PrimitiveKind kind) {
    switch (kind) {
        case PrimitiveKind::Capsule:
        case PrimitiveKind::Cylinder:
            return {0.5f, 1.0f, 0.5f};
        case PrimitiveKind::Plane:
            return {0.5f, 0.0f, 0.5f};
        // Box, sphere and cone all fit within half a unit each way; None gets the same answer.
        default:
            return Vec3(0.5f);
    }
}

bool ParseMesh(const nlohmann::json& j, MeshData& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!j.is_object()) return fail("a mesh is an object with positions and indices");
    auto positions = j.find("positions");
    auto indices = j.find("indices");
    if (positions == j.end() || !positions->is_array() || positions->empty())
        return fail("/positions: expected a non-empty array of [x, y, z]");
    if (indices == j.end() || !indices->is_array() || indices->empty() || indices->size() % 3 != 0)
        return fail("/indices: expected a list of triangles (a multiple of 3 indices)");
    // Everything is built in m and moved to out at the end, so a failure leaves out as it was.
    MeshData m;
    for (size_t i = 0; i < positions->size(); ++i) {
        MeshVertex v;
        if (!ReadVec3((*positions)[i], v.position))
            return fail("/positions/" + std::to_string(i) + ": expected [x, y, z]");
        m.vertices.push_back(v);
    }
    for (size_t i = 0; i < indices->size(); ++i) {
        const auto& e = (*indices)[i];
        // Negative numbers and fractions are not unsigned in nlohmann's types; the range test
        // keeps each index within the vertices.
        if (!e.is_number_unsigned() || e.get<uint64_t>() >= m.vertices.size())
            return fail("/indices/" + std::to_string(i) + ": expected a vertex number below " +
                        std::to_string(m.vertices.size()));
        m.indices.push_back(e.get<uint32_t>());
    }
    if (auto normals = j.find("normals"); normals != j.end()) {
        if (!normals->is_array() || normals->size() != m.vertices.size())
            return fail("/normals: expected one [x, y, z] per position");
        for (size_t i = 0; i < normals->size(); ++i) {
            Vec3 n;
            if (!ReadVec3((*normals)[i], n))
                return fail("/normals/" + std::to_string(i) + ": expected [x, y, z]");
            m.vertices[i].normal = math::Normalized(n);
        }
    } else {
        // Flat shading: every triangle gets its own corners.
        MeshData flat;
        // The multiple-of-three test above lets t + 2 be read unchecked. Four positions and two
        // triangles become six vertices.
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            Vec3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
                 c = m.vertices[m.indices[t + 2]].position;
            Vec3 n = math::Normalized(glm::cross(b - a, c - a));
            for (Vec3 p : {a, b, c}) {
                flat.indices.push_back(static_cast<uint32_t>(flat.vertices.size()));
                flat.vertices.push_back({p, n});
            }
        }
        m = std::move(flat);
    }
    out = std::move(m);
    return true;
}

}  // namespace quillet::render
