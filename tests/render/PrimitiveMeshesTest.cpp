/*
 * Checks the geometry of the built-in shapes and the reading of named meshes from JSON. The
 * built-in ones are measured in their fine and coarse cuts against their stated extent, the length
 * of their normals and their winding. The parsed ones must get normals when the JSON has none, and
 * a refused mesh must name the offending place and leave the output without vertices.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "render/PrimitiveMeshes.h"

namespace quillet::render {
namespace {

TEST(PrimitiveMeshes, EachShapeFillsItsExtentAndFacesOutwards) {
    for (bool coarse : {false, true})
        for (PrimitiveKind kind :
             {PrimitiveKind::Box, PrimitiveKind::Sphere, PrimitiveKind::Capsule,
              PrimitiveKind::Cylinder, PrimitiveKind::Cone, PrimitiveKind::Plane}) {
            // Folds both loop variables into one number for failure messages: the kind in the
            // tens, the cut in the last digit, so 31 is kind 3 cut coarse.
            SCOPED_TRACE(static_cast<int>(kind) * 10 + coarse);
            MeshData m = BuildPrimitive(kind, coarse);
            // The coarse cut of a round one has fewer faces; a box or a plane has no other.
            size_t fine = BuildPrimitive(kind).indices.size();
            bool round = kind != PrimitiveKind::Box && kind != PrimitiveKind::Plane;
            if (coarse && round) {
                // Coarse has to save more than a third of the indices, so a cut that is barely
                // smaller fails too.
                EXPECT_LT(m.indices.size(), fine * 2 / 3);
            } else {
                EXPECT_EQ(m.indices.size(), fine);
            }
            ASSERT_FALSE(m.indices.empty());
            ASSERT_EQ(m.indices.size() % 3, 0u);
            // Starts inverted, so that the first vertex sets both bounds.
            Vec3 lo(1e9f), hi(-1e9f);
            for (const MeshVertex& v : m.vertices) {
                lo = glm::min(lo, v.position);
                hi = glm::max(hi, v.position);
                EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
            }
            // The extent is half the size on each axis, and the shape must be centred on the
            // origin and reach it on both sides.
            Vec3 e = PrimitiveExtent(kind);
            for (int a = 0; a < 3; ++a) {
                EXPECT_NEAR(lo[a], -e[a], 1e-4f) << "axis " << a;
                EXPECT_NEAR(hi[a], e[a], 1e-4f) << "axis " << a;
            }
            // The renderer culls by winding: cross(b - a, c - a) must point outwards, the
            // way its corners' normals point.
            for (size_t t = 0; t < m.indices.size(); t += 3) {
                ASSERT_LT(m.indices[t + 2], m.vertices.size());
                const MeshVertex &a = m.vertices[m.indices[t]], &b = m.vertices[m.indices[t + 1]],
                                 &c = m.vertices[m.indices[t + 2]];
                Vec3 face = glm::cross(b.position - a.position, c.position - a.position);
                // A triangle without area has no direction to compare, and its cross product would
                // fail the test below for no reason.
                if (glm::length(face) < 1e-7f) continue;  // the cone's tip
                // The three normals are summed because on a round shape each corner's normal leans
                // away from the face's own. The sum still points to the same side as the face.
                EXPECT_GT(glm::dot(face, a.normal + b.normal + c.normal), 0.0f)
                    << "triangle " << t / 3;
            }
        }
    EXPECT_TRUE(BuildPrimitive(PrimitiveKind::None).indices.empty());
}

TEST(PrimitiveMeshes, NamedMeshesGetFlatNormalsOrFailWithThePlace) {
    MeshData m;
    std::string error;
    // The index order 0, 2, 1 matters: cross((0,0,1), (1,0,0)) is (0,1,0), so the triangle faces
    // up. In the order 0, 1, 2 the normal would be (0,-1,0) and the check on y below would fail.
    ASSERT_TRUE(ParseMesh(
        nlohmann::json::parse(R"({"positions": [[0,0,0],[1,0,0],[0,0,1]], "indices": [0,2,1]})"), m,
        &error))
        << error;
    ASSERT_EQ(m.vertices.size(), 3u);
    for (const MeshVertex& v : m.vertices) EXPECT_NEAR(v.normal.y, 1.0f, 1e-5f);

    struct Case {
        const char* json;
        const char* where;
    };
    // The second string is a part of the message that must be there. In the fourth case index 3 is
    // one past the last of three vertices and stands at place 2 of its list, hence /indices/2.
    for (const Case& c : {
             Case{R"([1, 2])", "object"},
             Case{R"({"positions": [], "indices": [0, 1, 2]})", "/positions"},
             Case{R"({"positions": [[0,0,0],[1,0,0],[0,0,1]], "indices": [0, 1]})", "/indices"},
             Case{R"({"positions": [[0,0,0],[1,0,0],[0,0,1]], "indices": [0, 1, 3]})",
                  "/indices/2"},
             Case{R"({"positions": [[0,0,0],[1,"x",0],[0,0,1]], "indices": [0, 1, 2]})",
                  "/positions/1"},
             Case{R"({"positions": [[0,0,0],[1,0,0],[0,0,1]], "indices": [0, 1, 2],
                      "normals": [[0,1,0]]})",
                  "/normals"},
         }) {
        SCOPED_TRACE(c.json);
        MeshData out;
        error.clear();
        EXPECT_FALSE(ParseMesh(nlohmann::json::parse(c.json), out, &error));
        EXPECT_NE(error.find(c.where), std::string::npos) << error;
        EXPECT_TRUE(out.vertices.empty());
    }
}

}  // namespace
}  // namespace quillet::render
