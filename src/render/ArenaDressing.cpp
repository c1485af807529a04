/*
 * Turns a map's JSON dressing into boxes and copies them into each frame's draw list. Collect
 * loads the materials, then builds a scene's items the first time its name is seen and keeps them
 * in maps_, so parsing and layout do not run again for that name. Build reads water first because
 * both the terrain and the rocks need it; each part may be absent. The boxes go through Maker,
 * which writes straight into the caller's vector. A part that fails its checks empties the whole
 * result, not just that part.
 */
#include "render/ArenaDressing.h"

#include <cmath>
#include <random>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "engine/ContentLoader.h"
#include "engine/Machine.h"
#include "engine/Scene.h"

namespace quillet::render {

namespace {

// A rectangle on the ground: its y is world z, which is why the boxes below put min.y and max.y in
// the third coordinate.
struct Rect {
    Vec2 min{0.0f}, max{0.0f};
    // The margin grows the rectangle on each side: with max.x 10 and margin 1, x 10.5 is inside
    // and x 11 is not.
    bool Contains(Vec2 p, float margin = 0.0f) const {
        return p.x > min.x - margin && p.x < max.x + margin && p.y > min.y - margin &&
               p.y < max.y + margin;
    }
};

bool ReadVec2(const nlohmann::json& j, Vec2& out) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
    out = {j[0].get<float>(), j[1].get<float>()};
    // A JSON number can be too large for a float and become infinite, which would give a box
    // without a usable centre or size.
    return std::isfinite(out.x) && std::isfinite(out.y);
}

bool ReadRect(const nlohmann::json& j, Rect& out) {
    // Both keys are tested first because operator[] on a const object needs the key to exist. Zero
    // or reversed extents are turned down; on false, out may be partly written.
    return j.is_object() && j.contains("min") && j.contains("max") && ReadVec2(j["min"], out.min) &&
           ReadVec2(j["max"], out.max) && out.min.x < out.max.x && out.min.y < out.max.y;
}

float Number(const nlohmann::json& j, const char* key, float fallback) {
    // A value of the wrong type gives the fallback just as a missing one does, without an error.
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<float>() : fallback;
}

class Maker {
public:
    Maker(const MaterialTable& materials, std::vector<DrawItem>& out)
        : materials_(materials), out_(out) {}

    /// A box from `lo` to `hi` (world, axis-aligned) in a material.
    void Box(Vec3 lo, Vec3 hi, const char* material, bool shadow) {
        // The primitive is a unit cube around its origin, so corners become a centre and a scale:
        // lo (0, -8, 0) and hi (2, 0, 1) give centre (1, -4, 0.5) and size (2, 8, 1).
        Vec3 centre = 0.5f * (lo + hi), size = hi - lo;
        Place(glm::scale(glm::translate(Mat4(1.0f), centre), size), material, shadow);
    }
    void Place(const Mat4& model, const char* material, bool shadow) {
        DrawItem d;
        d.primitive = PrimitiveKind::Box;
        d.model = model;
        d.castsShadow = shadow;
        // A name the table lacks still gives a box, in the plain white look a DrawItem starts
        // with.
        if (const Material* m = materials_.Find(material)) {
            d.material = m->packed();
            if (m->color) d.color = *m->color;
        }
        out_.push_back(std::move(d));
    }

private:
    const MaterialTable& materials_;
    std::vector<DrawItem>& out_;
};

}  // namespace

bool ArenaDressing::Build(const nlohmann::json& j, const MaterialTable& materials,
                          std::vector<DrawItem>& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        out.clear();
        return false;
    };
    if (!j.is_object()) return fail("not an object");
    out.clear();
    Maker make(materials, out);

    // Water is drawn only in the terrain step, but it keeps rocks away even when the map has no
    // terrain.
    std::vector<Rect> water;
    if (auto it = j.find("water"); it != j.end()) {
        if (!it->is_array()) return fail("water: not a list");
        for (const auto& w : *it) {
            Rect r;
            if (!ReadRect(w, r)) return fail("water: each needs min < max");
            water.push_back(r);
        }
    }

    if (auto it = j.find("pits"); it != j.end()) {
        if (!it->is_array()) return fail("pits: not a list");
        float depth = Number(j, "pitDepth", 8.0f), rim = Number(j, "rimWidth", 0.4f);
        if (!(depth > 0.0f) || !(rim >= 0.0f)) return fail("pitDepth, rimWidth: not > 0");
        for (const auto& p : *it) {
            Rect r;
            if (!ReadRect(p, r)) return fail("pits: each needs min < max");
            // Walls are t thick and set in by e: with min.x 2 the left wall spans x 2.01 to 2.11.
            const float t = 0.1f, e = 0.01f;
            // The walls stand just inside the hole, hiding the floor's own edges.
            make.Box({r.min.x + e, -depth, r.min.y + e}, {r.max.x - e, 0.0f, r.min.y + e + t},
                     "pit_wall", false);
            make.Box({r.min.x + e, -depth, r.max.y - e - t}, {r.max.x - e, 0.0f, r.max.y - e},
                     "pit_wall", false);
            make.Box({r.min.x + e, -depth, r.min.y + e}, {r.min.x + e + t, 0.0f, r.max.y - e},
                     "pit_wall", false);
            make.Box({r.max.x - e - t, -depth, r.min.y + e}, {r.max.x - e, 0.0f, r.max.y - e},
                     "pit_wall", false);
            make.Box({r.min.x, -depth - 0.2f, r.min.y}, {r.max.x, -depth, r.max.y}, "pit_bottom",
                     false);
            if (rim > 0.0f) {
                // The strips start a little above y 0 so that they do not share a plane with a
                // floor at that height and flicker.
                const float lo = 0.004f, hi = 0.03f;
                // This strip and the next include the corners, and the last two only fill the
                // sides between them, so none overlap. A pit from x 2 to 6 with rim 0.4 gets a
                // strip from 1.6 to 6.4 here.
                make.Box({r.min.x - rim, lo, r.min.y - rim}, {r.max.x + rim, hi, r.min.y}, "hazard",
                         false);
                make.Box({r.min.x - rim, lo, r.max.y}, {r.max.x + rim, hi, r.max.y + rim}, "hazard",
                         false);
                make.Box({r.min.x - rim, lo, r.min.y}, {r.min.x, hi, r.max.y}, "hazard", false);
                make.Box({r.max.x, lo, r.min.y}, {r.max.x + rim, hi, r.max.y}, "hazard", false);
            }
        }
    }

    if (auto it = j.find("terrain"); it != j.end()) {
        Rect outer, hole;
        if (!ReadRect(*it, outer) || !it->contains("hole") || !ReadRect((*it)["hole"], hole))
            return fail("terrain: needs min < max and a hole");
        // The first two slabs run the full width of outer and the last two close the gaps left and
        // right of the hole. Each is 1 unit thick with its top at y.
        float y = Number(*it, "y", -0.05f);
        // Four slabs around the hole.
        make.Box({outer.min.x, y - 1.0f, outer.min.y}, {outer.max.x, y, hole.min.y}, "terrain",
                 false);
        make.Box({outer.min.x, y - 1.0f, hole.max.y}, {outer.max.x, y, outer.max.y}, "terrain",
                 false);
        make.Box({outer.min.x, y - 1.0f, hole.min.y}, {hole.min.x, y, hole.max.y}, "terrain",
                 false);
        make.Box({hole.max.x, y - 1.0f, hole.min.y}, {outer.max.x, y, hole.max.y}, "terrain",
                 false);
        // The surface lies 0.03 above the terrain so that it shows over the slab; at the default y
        // that is -0.02.
        for (const Rect& w : water)
            make.Box({w.min.x, y - 0.5f, w.min.y}, {w.max.x, y + 0.03f, w.max.y}, "water", false);
    }

    if (auto it = j.find("fence"); it != j.end()) {
        Rect r;
        if (!ReadRect(*it, r)) return fail("fence: needs min < max");
        float spacing = Number(*it, "spacing", 2.5f), height = Number(*it, "height", 1.0f);
        if (!(spacing > 0.2f) || !(height > 0.0f)) return fail("fence: spacing, height");
        const float post = 0.18f, rail = 0.07f;
        // Places posts from a towards b but leaves out the one at b, because the next side starts
        // there. The four calls below must therefore form a closed loop.
        auto side = [&](Vec2 a, Vec2 b) {
            float length = glm::distance(a, b);
            // Rounding spreads the posts evenly: 11 units at spacing 2.5 give 4 posts, 2.75 apart.
            // The minimum of one keeps the division below valid on a short side.
            int posts = std::max(1, static_cast<int>(std::round(length / spacing)));
            for (int i = 0; i < posts; ++i) {
                Vec2 p = a + (b - a) * (static_cast<float>(i) / static_cast<float>(posts));
                make.Box({p.x - post / 2, 0.0f, p.y - post / 2},
                         {p.x + post / 2, height, p.y + post / 2}, "fence", true);
            }
            // Two of the sides run towards smaller coordinates, so the corners are sorted first;
            // half a rail is added all round to give the box its thickness.
            Vec2 lo = glm::min(a, b) - Vec2(rail / 2), hi = glm::max(a, b) + Vec2(rail / 2);
            for (float at : {0.45f, 0.85f})
                make.Box({lo.x, height * at - rail, lo.y}, {hi.x, height * at, hi.y}, "fence",
                         true);
        };
        side(r.min, {r.max.x, r.min.y});
        side({r.max.x, r.min.y}, r.max);
        side(r.max, {r.min.x, r.max.y});
        side({r.min.x, r.max.y}, r.min);
    }

    if (auto it = j.find("rocks"); it != j.end()) {
        int count = static_cast<int>(Number(*it, "count", 0));
        float inner = Number(*it, "inner", 35), outer = Number(*it, "outer", 60);
        float smallest = Number(*it, "minSize", 0.5f), largest = Number(*it, "maxSize", 2.0f);
        if (count < 0 || count > 2000 || !(inner < outer) || !(smallest > 0.0f) ||
            !(smallest <= largest))
            return fail("rocks: count 0..2000, inner < outer, 0 < minSize <= maxSize");
        // The seed comes from the data, so a map's rocks stay where they are from one run to the
        // next.
        std::mt19937 random(static_cast<uint32_t>(Number(*it, "seed", 1)));
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        int placed = 0;
        // The limit of 20 tries per rock ends the loop when water or the inner square leaves
        // little room; the map then gets fewer rocks than asked for, without an error.
        for (int tries = 0; placed < count && tries < count * 20; ++tries) {
            Vec2 p(outer * (2 * unit(random) - 1), outer * (2 * unit(random) - 1));
            // This keeps a square clear, not a circle: with inner 35, (40, 10) stays and (30, -34)
            // is dropped.
            if (std::max(std::abs(p.x), std::abs(p.y)) < inner) continue;
            bool wet = false;
            for (const Rect& w : water) wet = wet || w.Contains(p, 1.0f);
            if (wet) continue;
            // The product of two random numbers averages a quarter, so small rocks prevail: sizes
            // 0.5 to 2 average about 0.88.
            float size = smallest + (largest - smallest) * unit(random) * unit(random);
            int pieces = unit(random) < 0.35f ? 2 : 1;
            for (int k = 0; k < pieces; ++k) {
                float s = k == 0 ? size : size * 0.55f;
                Vec2 at = p + (k == 0 ? Vec2(0.0f) : Vec2(size * 0.6f, size * 0.3f));
                // The steps apply to the box in reverse: scale, tilt, turn, then move. The centre
                // at 0.22 of the size is lower than half the rock's height, so its foot sinks
                // below y 0.
                Mat4 m = glm::translate(Mat4(1.0f), {at.x, s * 0.22f, at.y});
                m = glm::rotate(m, unit(random) * 6.2831853f, vec3::up);
                m = glm::rotate(m, (unit(random) - 0.5f) * 0.5f, vec3::right);
                m = glm::scale(m, {s, s * (0.5f + 0.3f * unit(random)), s * 0.8f});
                make.Place(m, "rock", true);
            }
            ++placed;
        }
    }
    return true;
}

void ArenaDressing::Collect(Machine& machine, double, DrawList& out) {
    materials_.Load(machine.content());
    for (Scene* scene : machine.scenes().loadedScenes()) {
        // The entry is made before the file is read and stays empty on failure, so a missing or
        // broken file is looked up and reported once, not every frame.
        auto [it, fresh] = maps_.try_emplace(scene->name());
        if (fresh) {
            std::string file = "render/dressing/" + scene->name() + ".json";
            if (machine.content().FindFile(file)) {
                std::string error;
                auto j = machine.content().ReadJson(file, error);
                if (!j || !Build(*j, materials_, it->second, &error))
                    fmt::print(stderr, "renderer: {}: {}\n", file, error);
            }
        }
        out.items.insert(out.items.end(), it->second.begin(), it->second.end());
    }
}

}  // namespace quillet::render
