/*
 * Builds a navigation mesh from static colliders with Recast, loads it into Detour and answers
 * path, position and movement queries on it. Bake gathers triangles and links in world space,
 * makes a cache key of them, and passes either cached data or freshly built data to Adopt, which
 * installs the mesh and its query. Queries first find the polygon nearest to a point, and without
 * a mesh they report failure or return the starting point. Clear and a successful Adopt both raise
 * version_, by which agents and surfaces notice a change.
 */
#include "engine/navigation/NavigationWorld.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshLink.h"
#include "engine/physics/Collider.h"

namespace quillet {

namespace {

// The bit that walkable polygons and links carry and that the query filter asks for; a polygon
// without it is left out of every search.
constexpr unsigned short kWalkFlag = 1;
constexpr int kMaxPolys = 512;
constexpr int kMaxCorners = 256;
constexpr int kMaxGridSide = 4096;  // cells along one side of the bake grid
constexpr int kMaxNodes = 4096;

struct NavMeshDeleter {
    void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
struct NavQueryDeleter {
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};

// Triangles of the static geometry, in world space.
struct TriangleSoup {
    std::vector<float> verts;
    std::vector<int> tris;

    // Needs a convex shape with at least one point: the mean of its points then lies inside, which
    // the test of each face's direction relies on.
    void AddConvex(const std::vector<Vec3>& local, const std::vector<int>& faces, const Mat4& m) {
        // Faces count from the shape's own first point, so they are shifted by the points already
        // stored: after 8 points, face 0, 1, 3 becomes 8, 9, 11.
        int base = static_cast<int>(verts.size() / 3);
        Vec3 centre(0.0f);
        std::vector<Vec3> world;
        for (auto& v : local) {
            world.push_back(Vec3(m * Vec4(v, 1.0f)));
            centre += world.back();
        }
        centre /= static_cast<float>(world.size());
        for (auto& w : world) verts.insert(verts.end(), {w.x, w.y, w.z});
        for (size_t i = 0; i + 2 < faces.size(); i += 3) {
            int a = faces[i], b = faces[i + 1], c = faces[i + 2];
            // Recast takes a triangle's facing from its winding: make every one face outwards.
            Vec3 n = glm::cross(world[b] - world[a], world[c] - world[a]);
            // From the shape's middle to the middle of the face, so it points outwards. A normal
            // against it means the winding is reversed, as a mirroring scale does, and swapping
            // two corners turns it round.
            Vec3 out = (world[a] + world[b] + world[c]) / 3.0f - centre;
            if (glm::dot(n, out) < 0.0f) std::swap(b, c);
            tris.insert(tris.end(), {base + a, base + b, base + c});
        }
    }
};

// The bits of a corner's index choose its side on x, y and z: corner 5 (binary 101) is at +x, -y,
// +z. The face list uses these indices, so the two must change together.
void AddBox(TriangleSoup& soup, const Vec3& centre, const Vec3& size, const Mat4& m) {
    Vec3 h = size * 0.5f;
    std::vector<Vec3> v;
    for (int i = 0; i < 8; ++i)
        v.push_back(centre + Vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z));
    static const std::vector<int> faces = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                           2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    soup.AddConvex(v, faces, m);
}

// A sphere or capsule as rings of points about the y axis; the local frame turns it onto its axis.
void AddRound(TriangleSoup& soup, const Vec3& centre, float radius, float halfLine, int axis,
              const Mat4& m) {
    // Two end points and 8 rings of 8 make 66 points. For a sphere halfLine is 0 and the two
    // equator rings coincide.
    constexpr int kSides = 8, kRings = 4;  // rings per end cap
    std::vector<Vec3> v;
    auto place = [&](float x, float y, float z) {
        // Shapes are laid out along y, and swapping y with x or z lays them along that axis. The
        // swap mirrors the shape, which AddConvex evens out when it sets the winding.
        Vec3 p = axis == 0 ? Vec3(y, x, z) : axis == 2 ? Vec3(x, z, y) : Vec3(x, y, z);
        v.push_back(centre + p);
    };
    place(0, -halfLine - radius, 0);
    // Rings from the bottom cap's lowest up to its equator, then the top cap's equator upwards.
    for (int end = 0; end < 2; ++end)
        for (int r = 0; r < kRings; ++r) {
            // The fraction of a quarter turn from the equator: -0.75, -0.5, -0.25, 0 for the
            // bottom cap and 0, 0.25, 0.5, 0.75 for the top. The ends at -1 and 1 are the single
            // points placed before and after the rings.
            float a = end == 0 ? -1.0f + static_cast<float>(r + 1) / kRings
                               : static_cast<float>(r) / kRings;
            float phi = a * 1.5707963f;
            float y = radius * std::sin(phi) + (end == 0 ? -halfLine : halfLine);
            float ring = radius * std::cos(phi);
            for (int s = 0; s < kSides; ++s) {
                float t = s * 6.2831853f / kSides;
                place(ring * std::cos(t), y, ring * std::sin(t));
            }
        }
    place(0, halfLine + radius, 0);
    std::vector<int> faces;
    // Point 0 is the bottom end, ring r starts at 1 + r * kSides, and the last point, 65, is the
    // top end.
    int rings = 2 * kRings, top = static_cast<int>(v.size()) - 1;
    for (int s = 0; s < kSides; ++s) {
        // The last side joins back to the first: 7 is followed by 0.
        int s2 = (s + 1) % kSides;
        faces.insert(faces.end(), {0, 1 + s, 1 + s2});
        int last = 1 + (rings - 1) * kSides;
        faces.insert(faces.end(), {top, last + s2, last + s});
        // Each four-sided patch between a ring and the next is split into two triangles.
        for (int r = 0; r + 1 < rings; ++r) {
            int a = 1 + r * kSides, b = a + kSides;
            faces.insert(faces.end(), {a + s, b + s, b + s2, a + s, b + s2, a + s2});
        }
    }
    soup.AddConvex(v, faces, m);
}

void AddCollider(TriangleSoup& soup, const Collider& c) {
    ColliderShapeParams p = c.shapeParams();
    Transform& t = c.transform();
    Mat4 m = t.localToWorldMatrix();
    switch (p.kind) {
        case ColliderShape::Box:
            AddBox(soup, c.center, glm::abs(p.size), m);
            break;
        case ColliderShape::Sphere:
            AddRound(soup, c.center, std::abs(p.radius), 0.0f, 1, m);
            break;
        case ColliderShape::Capsule: {
            float r = std::abs(p.radius);
            // Half the straight part between the caps: height 2 and radius 0.5 give 0.5. A height
            // below twice the radius gives 0, which makes a sphere.
            AddRound(soup, c.center, r, std::max(std::abs(p.height) * 0.5f - r, 0.0f),
                     std::clamp(p.direction, 0, 2), m);
            break;
        }
    }
}

// Copies the values as they lie in memory, so T must be a plain type without padding, or equal
// inputs could give different keys.
template <typename T>
void Append(NavMeshBakeCache::Bytes& out, const T* values, size_t count) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(values);
    out.insert(out.end(), bytes, bytes + count * sizeof(T));
}

template <typename T>
void AppendVector(NavMeshBakeCache::Bytes& out, const std::vector<T>& values) {
    // The count goes first, so that neighbouring lists cannot run together: {1, 2}, {3} and {1},
    // {2, 3} give different keys.
    uint64_t n = values.size();
    Append(out, &n, 1);
    Append(out, values.data(), values.size());
}

// Bumped whenever the bake's own steps or constants change, so older cached meshes miss.
constexpr uint32_t kBakeFormat = 1;

NavMeshBakeCache::Bytes BakeKey(const NavMeshBuildSettings& s, const TriangleSoup& soup,
                                const std::vector<float>& linkVerts,
                                const std::vector<unsigned char>& linkDirs) {
    NavMeshBakeCache::Bytes key;
    key.reserve(64 + soup.verts.size() * 4 + soup.tris.size() * 4 + linkVerts.size() * 4);
    // Detour's format version and the pointer size are part of the key, so data of another tile
    // layout is not found.
    const uint32_t header[] = {kBakeFormat, DT_NAVMESH_MAGIC, DT_NAVMESH_VERSION,
                               static_cast<uint32_t>(sizeof(void*))};
    Append(key, header, std::size(header));
    const float numbers[] = {s.agentRadius, s.agentHeight, s.agentClimb,
                             s.agentSlope,  s.cellSize,    s.cellHeight};
    Append(key, numbers, std::size(numbers));
    Append(key, &s.layerMask, 1);
    AppendVector(key, soup.verts);
    AppendVector(key, soup.tris);
    // The links' radii, flags, areas and ids are left out because they follow from the settings,
    // constants and the order of the links.
    AppendVector(key, linkVerts);
    AppendVector(key, linkDirs);
    return key;
}

// Whether the tile's header is whole and its parts' counts add up to exactly the data's size,
// the layout the mesh loader reads without checking.
bool WholeTile(const std::vector<unsigned char>& data) {
    const size_t headerSize = static_cast<size_t>(dtAlign4(sizeof(dtMeshHeader)));
    // Comes before the copy below, which reads a whole header.
    if (data.size() < headerSize) return false;
    dtMeshHeader h;
    std::memcpy(&h, data.data(), sizeof h);
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return false;
    const int counts[] = {h.vertCount,       h.polyCount,      h.maxLinkCount, h.detailMeshCount,
                          h.detailVertCount, h.detailTriCount, h.bvNodeCount,  h.offMeshConCount};
    // A negative count would turn into a huge size, and the upper limit keeps the products below
    // from overflowing.
    for (int c : counts)
        if (c < 0 || c > (1 << 24)) return false;
    // Rounds up to a multiple of four, as Detour aligns each part: 10 becomes 12 and 12 stays 12.
    auto part = [](size_t bytes) { return (bytes + 3) & ~size_t{3}; };
    size_t total = headerSize + part(sizeof(float) * 3 * h.vertCount) +
                   part(sizeof(dtPoly) * h.polyCount) + part(sizeof(dtLink) * h.maxLinkCount) +
                   part(sizeof(dtPolyDetail) * h.detailMeshCount) +
                   part(sizeof(float) * 3 * h.detailVertCount) + part(4 * h.detailTriCount) +
                   part(sizeof(dtBVNode) * h.bvNodeCount) +
                   part(sizeof(dtOffMeshConnection) * h.offMeshConCount);
    return total == data.size() && h.offMeshBase >= 0 && h.offMeshBase <= h.polyCount &&
           h.offMeshConCount <= h.polyCount;
}

// Infinity would pass the range tests, so finiteness is tested first. Bake divides by both cell
// sizes, so zero is refused for them.
bool FiniteSettings(const NavMeshBuildSettings& s) {
    for (float v :
         {s.agentRadius, s.agentHeight, s.agentClimb, s.agentSlope, s.cellSize, s.cellHeight})
        if (!std::isfinite(v)) return false;
    return s.agentRadius >= 0.0f && s.agentHeight > 0.0f && s.agentClimb >= 0.0f &&
           s.agentSlope > 0.0f && s.agentSlope < 90.0f && s.cellSize > 0.0f && s.cellHeight > 0.0f;
}

}  // namespace

struct NavigationWorld::Impl {
    std::unique_ptr<dtNavMesh, NavMeshDeleter> mesh;
    // Points into mesh, so it is declared after it and thereby destroyed before it.
    std::unique_ptr<dtNavMeshQuery, NavQueryDeleter> query;
    dtQueryFilter filter;
    // Half sizes of the search box for paths and movement; Adopt sets them from the agent's size.
    float extents[3] = {2.0f, 2.0f, 2.0f};

    // Returns 0 both when the search fails and when no polygon lies in the box around p; nearest
    // is to be read only after a result other than 0.
    dtPolyRef Nearest(const Vec3& p, const float* halfExtents, float* nearest) const {
        dtPolyRef ref = 0;
        float pos[3] = {p.x, p.y, p.z};
        if (dtStatusFailed(query->findNearestPoly(pos, halfExtents, &filter, &ref, nearest)))
            return 0;
        return ref;
    }
};

// Without a cache the world makes its own in-memory one, so cache_ is never null.
NavigationWorld::NavigationWorld(Machine& machine, std::shared_ptr<NavMeshBakeCache> cache)
    : machine_(machine),
      cache_(cache ? std::move(cache) : std::make_shared<NavMeshBakeCache>()),
      impl_(std::make_unique<Impl>()) {}

// Defined here, where Impl is complete, so that impl_ can be destroyed.
NavigationWorld::~NavigationWorld() = default;

bool NavigationWorld::hasMesh() const {
    return impl_->mesh != nullptr;
}

void NavigationWorld::Clear() {
    // The query goes first because it points into the mesh. The version rises even when there was
    // no mesh.
    impl_->query.reset();
    impl_->mesh.reset();
    ++version_;
}

NavBakeResult NavigationWorld::Bake(const NavMeshBuildSettings& s) {
    // The old mesh goes before any check, so a bake that fails leaves the world without a mesh.
    Clear();
    if (!FiniteSettings(s))
        return {NavBakeError::BadSettings, "NavigationWorld.Bake: bad settings"};
    settings_ = s;
    machine_.physics().SyncTransforms();
    TriangleSoup soup;
    // Layer n is baked when bit n of the mask is set: for layer 3 and mask 8, 8 >> 3 is 1. Masking
    // with 31 keeps the shift within 32 bits.
    for (Collider* c : machine_.physics().StaticColliders())
        if ((s.layerMask >> (c->gameObject().layer() & 31)) & 1u) AddCollider(soup, *c);
    if (soup.tris.empty())
        return {NavBakeError::NoGeometry, "NavigationWorld.Bake: no static collider to bake"};
    int nv = static_cast<int>(soup.verts.size() / 3);
    int nt = static_cast<int>(soup.tris.size() / 3);

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentSlope;
    // Sizes become whole cells, rounded to the cautious side: height and radius up, climb down.
    // Radius 0.5 with cells of 0.2 is 2.5, so 3 cells; climb 0.4 with cells of 0.1 is 4.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Region areas are counted in cells: 64 cells of 0.2 by 0.2 are 2.56 square units. Smaller
    // separate regions are dropped, and ones below the merge area are joined to a neighbour where
    // possible.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = 6.0f * cfg.cs;
    cfg.detailSampleMaxError = cfg.ch;
    rcCalcBounds(soup.verts.data(), nv, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // Tested before the heightfield is allocated. With cells of 0.2, a side may be at most 819.2
    // units long.
    if (cfg.width > kMaxGridSide || cfg.height > kMaxGridSide || cfg.walkableRadius > 250 ||
        cfg.walkableHeight > 250)
        return {NavBakeError::TooLarge,
                fmt::format("NavigationWorld.Bake: a {}x{} cell grid is too large; raise the cell "
                            "size",
                            cfg.width, cfg.height)};

    std::vector<float> linkVerts, linkRadii;
    std::vector<unsigned short> linkFlags;
    std::vector<unsigned char> linkAreas, linkDirs;
    std::vector<unsigned int> linkIds;
    for (NavMeshLink* l : links_) {
        Vec3 a = l->worldStart(), b = l->worldEnd();
        // One coordinate that is infinite or not a number makes the whole sum so, and the link is
        // skipped before any list grows. The lists must stay equally long, since Detour reads them
        // by the same index.
        if (!std::isfinite(a.x + a.y + a.z + b.x + b.y + b.z)) continue;
        linkVerts.insert(linkVerts.end(), {a.x, a.y, a.z, b.x, b.y, b.z});
        // At least one cell, so that a link end still finds the mesh when the agent's radius is
        // zero.
        linkRadii.push_back(std::max(s.agentRadius, s.cellSize));
        linkFlags.push_back(kWalkFlag);
        linkAreas.push_back(RC_WALKABLE_AREA);
        linkDirs.push_back(l->bidirectional ? DT_OFFMESH_CON_BIDIR : 0);
        linkIds.push_back(static_cast<unsigned int>(linkIds.size()));
    }

    // Everything the mesh is made from, byte for byte: a cached mesh for the same key is the mesh
    // this bake would make.
    NavMeshBakeCache::Bytes key = BakeKey(s, soup, linkVerts, linkDirs);
    if (auto cached = cache().Find(key)) {
        // Data that does not load (a damaged file that still passed its checks) is baked again.
        NavBakeResult r = Adopt(s, *cached);
        if (r.ok()) return r;
    }

    auto failed = [](const char* step) {
        return NavBakeResult{NavBakeError::BuildFailed,
                             fmt::format("NavigationWorld.Bake: {} failed", step)};
    };
    rcContext ctx(false);
    std::unique_ptr<rcHeightfield, void (*)(rcHeightfield*)> solid(rcAllocHeightfield(),
                                                                   rcFreeHeightField);
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                       cfg.cs, cfg.ch))
        return failed("heightfield");
    // Triangles start as not walkable; the call below marks those no steeper than the slope limit.
    std::vector<unsigned char> areas(nt, 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, soup.verts.data(), nv, soup.tris.data(),
                            nt, areas.data());
    if (!rcRasterizeTriangles(&ctx, soup.verts.data(), nv, soup.tris.data(), areas.data(), nt,
                              *solid, cfg.walkableClimb))
        return failed("rasterising");
    // These filters change which spans are walkable: low steps within the climb are let in, then
    // ledges and places without headroom are taken out. They must run before compacting, which
    // carries over walkable spans only.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    std::unique_ptr<rcCompactHeightfield, void (*)(rcCompactHeightfield*)> chf(
        rcAllocCompactHeightfield(), rcFreeCompactHeightfield);
    if (!chf ||
        !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return failed("compacting");
    // The compact field has its own data, so the larger one is released early.
    solid.reset();
    // Pulls the walkable area in from walls and edges by the agent's radius, so that the agent can
    // be treated as a point on the mesh.
    if (cfg.walkableRadius > 0 && !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf))
        return failed("eroding");
    // rcBuildRegions grows its regions from this field, so it has to be built first.
    if (!rcBuildDistanceField(&ctx, *chf)) return failed("distance field");
    if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        return failed("regions");
    std::unique_ptr<rcContourSet, void (*)(rcContourSet*)> contours(rcAllocContourSet(),
                                                                    rcFreeContourSet);
    if (!contours ||
        !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours))
        return failed("contours");
    std::unique_ptr<rcPolyMesh, void (*)(rcPolyMesh*)> poly(rcAllocPolyMesh(), rcFreePolyMesh);
    if (!poly || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *poly))
        return failed("polygons");
    std::unique_ptr<rcPolyMeshDetail, void (*)(rcPolyMeshDetail*)> detail(rcAllocPolyMeshDetail(),
                                                                          rcFreePolyMeshDetail);
    // Samples heights from the compact field, which therefore has to live until here.
    if (!detail || !rcBuildPolyMeshDetail(&ctx, *poly, *chf, cfg.detailSampleDist,
                                          cfg.detailSampleMaxError, *detail))
        return failed("detail");
    if (poly->npolys == 0)
        return {NavBakeError::BuildFailed, "NavigationWorld.Bake: nothing is walkable"};
    // Detour's filter looks at flags, not areas, so walkable areas are given the flag here; the
    // others get 0 and are not entered.
    for (int i = 0; i < poly->npolys; ++i)
        poly->flags[i] = poly->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

    dtNavMeshCreateParams params{};
    params.verts = poly->verts;
    params.vertCount = poly->nverts;
    params.polys = poly->polys;
    params.polyAreas = poly->areas;
    params.polyFlags = poly->flags;
    params.polyCount = poly->npolys;
    params.nvp = poly->nvp;
    params.detailMeshes = detail->meshes;
    params.detailVerts = detail->verts;
    params.detailVertsCount = detail->nverts;
    params.detailTris = detail->tris;
    params.detailTriCount = detail->ntris;
    params.offMeshConVerts = linkVerts.data();
    params.offMeshConRad = linkRadii.data();
    params.offMeshConFlags = linkFlags.data();
    params.offMeshConAreas = linkAreas.data();
    params.offMeshConDir = linkDirs.data();
    params.offMeshConUserID = linkIds.data();
    params.offMeshConCount = static_cast<int>(linkIds.size());
    // These three are in world units, unlike the cell counts in cfg.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentClimb;
    rcVcopy(params.bmin, poly->bmin);
    rcVcopy(params.bmax, poly->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) return failed("mesh data");
    // The mesh links its tile in place once loaded: the cache keeps the data as created.
    NavMeshBakeCache::Bytes made(data, data + size);
    // Detour allocated the data, so its own function has to free it.
    dtFree(data);
    NavBakeResult r = Adopt(s, made);
    // Stored only once the data has loaded, so a build that Adopt refuses is not cached.
    if (r.ok()) cache().Store(key, made);
    return r;
}

// Serves cached and new data alike. Mesh and query are built in locals and moved into impl_ at the
// end, so a failure on the way changes nothing there.
NavBakeResult NavigationWorld::Adopt(const NavMeshBuildSettings& s,
                                     const std::vector<unsigned char>& made) {
    auto failed = [](const char* step) {
        return NavBakeResult{NavBakeError::BuildFailed,
                             fmt::format("NavigationWorld.Bake: {} failed", step)};
    };
    // Detour takes the size as an int, so larger data is refused before the conversion.
    if (made.empty() || made.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return failed("mesh data");
    const int size = static_cast<int>(made.size());
    auto* data = static_cast<unsigned char*>(dtAlloc(made.size(), DT_ALLOC_PERM));
    if (!data) return failed("mesh data");
    // The mesh takes over its buffer and writes to it, so it gets a copy and the caller's bytes
    // stay fit for the cache.
    std::memcpy(data, made.data(), made.size());
    std::unique_ptr<dtNavMesh, NavMeshDeleter> mesh(dtAllocNavMesh());
    if (!mesh) {
        dtFree(data);
        return failed("mesh");
    }
    // WholeTile must run before init, which reads the parts by the header's counts. Once init
    // succeeds the mesh owns the buffer, so later failures must not free it.
    if (!WholeTile(made) || dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) {
        dtFree(data);  // a failed init leaves the data with us
        return failed("mesh");
    }
    std::unique_ptr<dtNavMeshQuery, NavQueryDeleter> query(dtAllocNavMeshQuery());
    if (!query || dtStatusFailed(query->init(mesh.get(), kMaxNodes))) return failed("query");
    impl_->mesh = std::move(mesh);
    impl_->query = std::move(query);
    impl_->filter.setIncludeFlags(kWalkFlag);
    impl_->filter.setExcludeFlags(0);
    // Radius 0.5 gives a reach of 1, radius 0.8 gives 1.6; the floor of 1 helps small agents find
    // the mesh.
    float reach = std::max(2.0f * s.agentRadius, 1.0f);
    impl_->extents[0] = impl_->extents[2] = reach;
    impl_->extents[1] = s.agentHeight;
    // A successful bake raises the version twice, in Clear and here, so versions are to be
    // compared for equality and not counted.
    ++version_;
    return {};
}

bool NavigationWorld::CalculatePath(const Vec3& from, const Vec3& to, NavMeshPath& path) const {
    // Cleared first, so that every return of false leaves an empty, invalid path.
    path.Clear();
    auto& w = *impl_;
    if (!w.query || !std::isfinite(from.x + from.y + from.z + to.x + to.y + to.z)) return false;
    float start[3], end[3];
    // Both ends are moved to the nearest points of the mesh; if either has no polygon within reach
    // there is no path.
    dtPolyRef startRef = w.Nearest(from, w.extents, start);
    dtPolyRef endRef = w.Nearest(to, w.extents, end);
    if (!startRef || !endRef) return false;
    dtPolyRef polys[kMaxPolys];
    int count = 0;
    dtStatus st =
        w.query->findPath(startRef, endRef, start, end, &w.filter, polys, &count, kMaxPolys);
    if (dtStatusFailed(st) || count == 0) return false;
    // When the goal cannot be reached, Detour still succeeds with a way to the polygon nearest to
    // it, so the last polygon is compared as well.
    bool partial = dtStatusDetail(st, DT_PARTIAL_RESULT) || polys[count - 1] != endRef;
    float goal[3] = {end[0], end[1], end[2]};
    // The corners must end inside the polygons found, so a partial path aims for the point of the
    // last one closest to the goal.
    if (partial) w.query->closestPointOnPoly(polys[count - 1], end, goal, nullptr);
    float corners[kMaxCorners * 3];
    unsigned char flags[kMaxCorners];
    dtPolyRef refs[kMaxCorners];
    int n = 0;
    // Pulls the way through the polygons tight, leaving points only at its ends, its turns and its
    // links.
    if (dtStatusFailed(w.query->findStraightPath(start, goal, polys, count, corners, flags, refs,
                                                 &n, kMaxCorners)) ||
        n == 0)
        return false;
    // One flag is added for each corner, which keeps the two lists equally long as agents need.
    for (int i = 0; i < n; ++i) {
        path.corners.push_back({corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]});
        path.cornerFlags.push_back(
            flags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION ? NavMeshPath::kLinkStart : 0);
    }
    path.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
    return true;
}

std::optional<Vec3> NavigationWorld::SamplePosition(const Vec3& p, float maxDistance) const {
    auto& w = *impl_;
    // Written as a negation so that a distance that is not a number is refused too.
    if (!w.query || !(maxDistance > 0.0f) || !std::isfinite(p.x + p.y + p.z)) return std::nullopt;
    float ext[3] = {maxDistance, maxDistance, maxDistance};
    float nearest[3];
    if (!w.Nearest(p, ext, nearest)) return std::nullopt;
    Vec3 q(nearest[0], nearest[1], nearest[2]);
    // The search box reaches further at its corners than maxDistance (about 1.73 for a distance of
    // 1), so the true distance is measured.
    if (math::Distance(p, q) > maxDistance) return std::nullopt;
    return q;
}

bool NavigationWorld::IsOnMesh(const Vec3& p, float horizontal, float vertical) const {
    auto& w = *impl_;
    if (!w.query || !std::isfinite(p.x + p.y + p.z)) return false;
    float ext[3] = {std::max(horizontal, 0.01f), std::max(vertical, 0.01f),
                    std::max(horizontal, 0.01f)};
    float nearest[3];
    if (!w.Nearest(p, ext, nearest)) return false;
    float dx = nearest[0] - p.x, dz = nearest[2] - p.z;
    // Tests a circle on the ground and height apart from it: with 0.5 allowed, an offset of 0.4 on
    // both x and z gives 0.32 against 0.25 and is off the mesh.
    return dx * dx + dz * dz <= ext[0] * ext[0] && std::abs(nearest[1] - p.y) <= ext[1];
}

Vec3 NavigationWorld::MoveAlongSurface(const Vec3& from, const Vec3& to) const {
    auto& w = *impl_;
    // Each failure returns the starting point, so an agent without a mesh stays where it is.
    if (!w.query || !std::isfinite(to.x + to.y + to.z)) return from;
    float start[3];
    dtPolyRef ref = w.Nearest(from, w.extents, start);
    if (!ref) return from;
    float target[3] = {to.x, to.y, to.z}, result[3];
    dtPolyRef visited[16];
    int count = 0;
    // The move slides along the mesh's borders and does not cross them, so the result can fall
    // short of the target.
    if (dtStatusFailed(w.query->moveAlongSurface(ref, start, target, &w.filter, result, visited,
                                                 &count, 16)) ||
        count == 0)
        return from;
    // moveAlongSurface does not fit the height to the ground, so it is read from the last polygon
    // visited; if that fails, the result's own height is kept.
    float h = result[1];
    w.query->getPolyHeight(visited[count - 1], result, &h);
    return {result[0], h, result[2]};
}

void NavigationWorld::Step(float dt) {
    // Works on a copy of references and tests each one before its step, so the list can change
    // while agents are stepping.
    std::vector<Ref<NavMeshAgent>> agents(agents_.begin(), agents_.end());
    for (auto& a : agents)
        if (a && a->isActiveAndEnabled()) a->NavStep(dt);
}

void NavigationWorld::Register(NavMeshAgent& agent) {
    // An agent is listed once however often it registers, so it is stepped once per step.
    if (std::find(agents_.begin(), agents_.end(), &agent) == agents_.end())
        agents_.push_back(&agent);
}

void NavigationWorld::Unregister(NavMeshAgent& agent) {
    std::erase(agents_, &agent);
}

void NavigationWorld::Register(NavMeshLink& link) {
    // The list is read only while baking, so a link added later waits for the next bake.
    if (std::find(links_.begin(), links_.end(), &link) == links_.end()) links_.push_back(&link);
}

void NavigationWorld::Unregister(NavMeshLink& link) {
    std::erase(links_, &link);
}

float NavMeshPath::Length() const {
    float total = 0.0f;
    // Starts at the second corner, so a path of one corner or none has length 0; corners 3 and
    // then 4 apart give 7.
    for (size_t i = 1; i < corners.size(); ++i) total += math::Distance(corners[i - 1], corners[i]);
    return total;
}

}  // namespace quillet
