#include "render/MatchEffects.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "engine/ContentLoader.h"
#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/ParticleSystem.h"
#include "engine/render/MeshRenderer.h"

namespace quillet::render {

namespace {

constexpr float kTau = 6.2831853f;

/// A repeatable number in 0..1 for (seed, index).
float Unit(uint64_t seed, uint64_t index) {
    // The final + 1 matters: with seed 0 and index 0 the sum would be 0, and the shifts and the
    // multiply below would leave it 0.
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + index * 0xBF58476D1CE4E5B9ull + 1;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 29;
    // Keeps the top 24 bits, which a float holds exactly, so the result can reach 0 but stays just
    // below 1.
    return static_cast<float>(x >> 40) / static_cast<float>(1ull << 24);
}

// True if the name begins with one of the prefixes, so "Spark" also takes "Spark12". An empty
// prefix would match every name, which is why Parse refuses one in these lists.
bool Starts(const std::string& name, const std::vector<std::string>& prefixes) {
    for (const std::string& p : prefixes)
        if (name.rfind(p, 0) == 0) return true;
    return false;
}

DrawItem Shape(PrimitiveKind kind, const Mat4& model, Color color, bool lit = false) {
    DrawItem d;
    d.primitive = kind;
    d.model = model;
    d.color = color;
    d.emissive = !lit;
    // Only lit, opaque shapes cast a shadow; glowing or fading ones would otherwise throw a solid
    // one.
    d.castsShadow = lit && color.a >= 0.999f;
    return d;
}

// The scale applies first and the move second, so `size` doesn't stretch `p`.
Mat4 At(Vec3 p, Vec3 size) {
    return glm::scale(glm::translate(Mat4(1.0f), p), size);
}

// Called for looks that replace the whole object. Beads skip it, since their own ball must still
// be drawn.
void Handle(GameObject& o, DrawList& out) {
    for (MeshRenderer* r : o.GetComponentsInChildren<MeshRenderer>(true)) out.handled.insert(r);
    for (ParticleSystem* p : o.GetComponentsInChildren<ParticleSystem>(true)) out.handled.insert(p);
}

bool Finite(Vec3 p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

// Fills a local Tuning and moves it to `out` only at the end, so a failure leaves `out` as it was.
// In Collect that means empty name lists, and no object gets an effect.
bool MatchEffects::Parse(const nlohmann::json& j, Tuning& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!j.is_object()) return fail("not an object");
    Tuning t;
    auto names = [&](const char* key, std::vector<std::string>& into) {
        auto it = j.find(key);
        // A missing list is fine and stays empty.
        if (it == j.end()) return true;
        if (!it->is_array()) return false;
        for (const auto& n : *it) {
            if (!n.is_string() || n.get<std::string>().empty()) return false;
            into.push_back(n.get<std::string>());
        }
        return true;
    };
    if (!names("explosions", t.explosions) || !names("sparks", t.sparks) ||
        !names("beads", t.beads))
        return fail("explosions, sparks, beads: lists of names");
    if (auto it = j.find("pickups"); it != j.end()) {
        if (!it->is_object()) return fail("pickups: not an object");
        for (const auto& [name, icon] : it->items()) {
            if (!icon.is_string() || (icon != "cross" && icon != "mark"))
                return fail(fmt::format("pickups.{}: icon is \"cross\" or \"mark\"", name));
            t.pickups.emplace_back(name, icon.get<std::string>());
        }
    }
    if (auto it = j.find("explosion"); it != j.end()) {
        if (!it->is_object()) return fail("explosion: not an object");
        // A missing key passes and keeps the default. The value is stored before its range is
        // checked, which does no harm because a failure discards `t`.
        auto number = [&](const char* key, float& v, float lo, float hi) {
            auto n = it->find(key);
            if (n == it->end()) return true;
            if (!n->is_number()) return false;
            v = n->get<float>();
            return v >= lo && v <= hi;
        };
        // The counts pass through floats to share `number`, and the casts below cut fractions:
        // 12.7 becomes 12. Their limit of 64 also keeps the index blocks in Explosion, 100 apart,
        // from overlapping.
        float debris = static_cast<float>(t.debris), smoke = static_cast<float>(t.smoke);
        if (!number("life", t.life, 0.05f, 10) || !number("flash", t.flash, 0, 10) ||
            !number("fireball", t.fireball, 0.01f, 10) ||
            !number("fireballSize", t.fireballSize, 0, 50) ||
            !number("ringSize", t.ringSize, 0, 100) || !number("ringTime", t.ringTime, 0.01f, 10) ||
            !number("lightRadius", t.lightRadius, 0, 100) || !number("debris", debris, 0, 64) ||
            !number("smoke", smoke, 0, 64))
            return fail("explosion: a number out of range");
        t.debris = static_cast<int>(debris);
        t.smoke = static_cast<int>(smoke);
    }
    out = std::move(t);
    return true;
}

// An object seen in frame 41 and again in 42 keeps its start time; one absent in 42 and back in 43
// gets a new one. Call it once per object and frame: on a second call s.frame already equals
// frame_, the test fails and the age restarts.
float MatchEffects::AgeOf(const GameObject& object, double realTime) {
    Seen& s = seen_[object.id()];
    // Not seen last frame: it has just come (back) from the pool.
    if (s.frame + 1 != frame_) s.since = realTime;
    s.frame = frame_;
    // Subtracts in double and narrows afterwards, so ages stay fine-grained on a large clock. The
    // max holds the age at 0 if the clock steps back.
    return static_cast<float>(std::max(realTime - s.since, 0.0));
}

// Everything follows from `age` and `seed`, so the same pair gives the same picture. Each part has
// its own time window, and each random quantity its own index range in Unit, so that sizes, angles
// and speeds don't move together. A null `ring` leaves out the shock ring.
void MatchEffects::Explosion(const Tuning& k, Vec3 c, float age, uint64_t seed,
                             const Material* ring, DrawList& out) {
    float life = std::max(k.life, 0.05f);
    if (age > life) return;
    // The flash: a white-hot star, and the ground lit around it.
    if (age < k.flash) {
        // Falls from 1 to 0: with flash 0.12, an age of 0.06 gives 0.5 and a sprite size of 2.1.
        float f = 1.0f - age / std::max(k.flash, 1e-3f);
        out.sprites.push_back(
            {c + Vec3(0, 0.8f, 0), 2.6f * f + 0.8f, {1.0f, 0.95f, 0.8f, f}, 1.0f, 1.0f});
    }
    // The light is gone at 60% of the life, while smoke is still rising.
    float glow = std::max(0.0f, 1.0f - age / (0.6f * life));
    if (glow > 0.0f)
        out.lights.push_back(
            {c + Vec3(0, 1.0f, 0), {0.9f * glow, 0.5f * glow, 0.2f * glow, 1.0f}, k.lightRadius});
    // The fireball: balls swelling, yellow turning to red, then gone.
    if (age < k.fireball) {
        float t = age / k.fireball;
        // The square root makes the growth fast at first: a quarter of the way through, the size
        // is already 0.675 of fireballSize.
        float size = k.fireballSize * (0.35f + 0.65f * std::sqrt(t));
        for (int i = 0; i < 5; ++i) {
            // Sideways offsets are centred on zero but the height only goes up, so no ball sits
            // below the core.
            Vec3 off(Unit(seed, i) - 0.5f, Unit(seed, i + 10) * 0.6f, Unit(seed, i + 20) - 0.5f);
            float s = size * (0.55f + 0.35f * Unit(seed, i + 30));
            Color col{1.0f, 0.85f - 0.55f * t, 0.35f - 0.3f * t, 0.85f * (1.0f - t * t)};
            out.items.push_back(Shape(PrimitiveKind::Sphere,
                                      At(c + Vec3(0, 0.7f, 0) + off * size * 0.6f, Vec3(s)), col));
        }
        Color core{1.0f, 1.0f, 0.75f, 0.9f * (1.0f - t)};
        out.items.push_back(
            Shape(PrimitiveKind::Sphere, At(c + Vec3(0, 0.7f, 0), Vec3(size * 0.45f)), core));
    }
    // The shock ring running over the ground.
    if (ring && age < k.ringTime) {
        float t = age / k.ringTime;
        // Starts 0.6 wide and ends at ringSize. With 9, a quarter of ringTime gives 0.6 + 8.4 *
        // 0.5 = 4.8.
        float d = 0.6f + (k.ringSize - 0.6f) * std::sqrt(t);
        DrawItem r = Shape(PrimitiveKind::Plane, At(c + Vec3(0, 0.05f, 0), Vec3(d, 1, d)),
                           {1.0f, 0.85f, 0.6f, 0.8f * (1.0f - t)});
        // The kind goes first, as a float, followed by its parameters. `ring` itself only decides
        // whether the ring is drawn.
        r.material = {static_cast<float>(MaterialKind::Ring), 0.9f, 0.0f, 0.0f};
        out.items.push_back(r);
    }
    // Debris thrown up and falling back, tumbling.
    for (int i = 0; i < k.debris; ++i) {
        float a = kTau * Unit(seed, 100 + i), up = 4.0f + 5.0f * Unit(seed, 200 + i);
        float speed = 3.0f + 5.0f * Unit(seed, 300 + i);
        Vec3 v(std::cos(a) * speed, up, std::sin(a) * speed);
        // Closed-form throw from 0.5 above `c` under a gravity of 16, so a skipped frame can't
        // change the path.
        Vec3 p = c + Vec3(0, 0.5f, 0) + v * age + Vec3(0, -0.5f * 16.0f * age * age, 0);
        if (p.y < 0.06f) {
            // Landed: lies where it fell.
            float land = (up + std::sqrt(up * up + 2 * 16.0f * 0.44f)) / 16.0f;
            // `land` is the positive root of 0.5 + up * t - 8 * t * t = 0.06, hence the 0.44. With
            // up = 4 it is about 0.59 s. Using it instead of `age` stops the sideways drift.
            p = c + Vec3(v.x * land, 0.06f, v.z * land);
        }
        float s = 0.12f + 0.18f * Unit(seed, 400 + i);
        Mat4 m = glm::translate(Mat4(1.0f), p);
        // The axis has a fixed x of 1, so normalize never gets a zero vector.
        m = glm::rotate(m, age * (6.0f + 6.0f * Unit(seed, 500 + i)),
                        glm::normalize(Vec3(1, Unit(seed, 600 + i), 0.3f)));
        // Every third piece is a glowing ember, drawn unlit; the rest are dark, lit and cast
        // shadows.
        Color col = i % 3 == 0 ? Color{0.95f, 0.45f, 0.1f, 1.0f} : Color{0.22f, 0.2f, 0.19f, 1.0f};
        DrawItem d = Shape(PrimitiveKind::Box, glm::scale(m, Vec3(s)), col, i % 3 != 0);
        out.items.push_back(d);
    }
    // Smoke rising, spreading and thinning out.
    for (int i = 0; i < k.smoke; ++i) {
        float start = 0.08f * Unit(seed, 700 + i);
        // Puffs start at slightly different times but all reach 1 at `life`. With life 1 and a
        // start of 0.04, an age of 0.52 gives 0.5.
        float t = (age - start) / (life - start);
        if (t <= 0.0f || t >= 1.0f) continue;
        float a = kTau * Unit(seed, 800 + i);
        Vec3 p = c + Vec3(std::cos(a) * (0.4f + 1.6f * t), 0.8f + 2.4f * t,
                          std::sin(a) * (0.4f + 1.6f * t));
        float grey = 0.25f + 0.2f * Unit(seed, 900 + i);
        out.sprites.push_back(
            {p, 1.2f + 2.2f * t, {grey, grey, grey * 1.05f, 0.55f * (1.0f - t)}, 0.0f, 0.0f});
    }
}

void MatchEffects::Collect(Machine& machine, double realTime, DrawList& out) {
    if (!loaded_) {
        // Set before reading, so a bad file is reported once and not on every frame.
        loaded_ = true;
        std::string error;
        auto j = machine.content().ReadJson("render/effects.json", error);
        if (!j || !Parse(*j, tuning_, &error))
            fmt::print(stderr, "renderer: render/effects.json: {}\n", error);
    }
    // Runs on each frame but returns at once after the first; the Find calls below need the table.
    materials_.Load(machine.content());
    // Leaves before frame_ moves on, so a bad clock reading doesn't make running effects look
    // newly spawned.
    if (!std::isfinite(realTime)) return;
    ++frame_;
    // Wrapped so that a float still resolves small steps after hours of running. Ages use realTime
    // itself, as a wrap would break them.
    const float now = static_cast<float>(std::fmod(realTime, 1000.0));
    for (const auto& object : machine.scenes().objects()) {
        GameObject& o = *object;
        if (o.isDestroyed() || !o.activeInHierarchy()) continue;
        const std::string& name = o.name();
        Vec3 c = o.transform().position();
        if (!Finite(c)) continue;
        // The first matching branch wins: explosions, sparks, beads, then pickups.
        if (Starts(name, tuning_.explosions)) {
            Handle(o, out);
            Explosion(tuning_, c, AgeOf(o, realTime), o.id(), materials_.Find("ring_enemy"), out);
        } else if (Starts(name, tuning_.sparks)) {
            Handle(o, out);
            float age = AgeOf(o, realTime);
            // By now the object is handled and its age entry refreshed, so a spent spark that
            // stays active shows nothing and doesn't burst again.
            if (age > 0.35f) continue;
            float f = 1.0f - age / 0.35f;
            if (age < 0.08f)
                out.sprites.push_back({c, 0.9f, {1.0f, 0.95f, 0.7f, 1.0f}, 1.0f, 1.0f});
            for (int i = 0; i < 8; ++i) {
                float a = kTau * Unit(o.id(), i);
                Vec3 v(std::cos(a), 0.4f + Unit(o.id(), i + 8), std::sin(a));
                Vec3 p = c + v * (4.0f * age) + Vec3(0, -5.0f * age * age, 0);
                out.sprites.push_back({p, 0.18f * f + 0.05f, {1.0f, 0.8f, 0.35f, f}, 1.0f, 0.0f});
            }
        } else if (Starts(name, tuning_.beads)) {
            // The bead keeps its ball; a glint now and then, each bead in its own time.
            float phase = now * 2.2f + 7.0f * Unit(o.id(), 1);
            float glint = std::max(0.0f, std::sin(phase));
            // The fourth power narrows the peak: a sine of 0.5 gives 0.06 and barely shows, 0.4
            // gives 0.03 and is dropped below. The clamp must come first, or the negative half
            // would glint too.
            glint = glint * glint * glint * glint;
            Vec3 top = c + Vec3(0.08f, 0.55f, -0.05f);
            Color tint{0.6f, 0.9f, 1.0f, 0.35f};
            for (MeshRenderer* r : o.GetComponentsInChildren<MeshRenderer>())
                tint = {r->color.r, r->color.g, r->color.b, 0.35f};
            out.sprites.push_back({c + Vec3(0, 0.4f, 0), 0.75f, tint, 1.0f, 0.0f});
            if (glint > 0.05f)
                out.sprites.push_back(
                    {top, 0.55f * glint + 0.1f, {1.0f, 1.0f, 1.0f, glint}, 1.0f, 1.0f});
        } else {
            const std::string* icon = nullptr;
            // Without a break the last match wins. The JSON keys come sorted, so a longer prefix
            // follows a shorter one: with "Box" and "BoxRed" listed, "BoxRed1" gets the icon of
            // "BoxRed".
            for (const auto& [n, i] : tuning_.pickups)
                if (name.rfind(n, 0) == 0) icon = &i;
            if (!icon) continue;
            Color body{0.9f, 0.9f, 0.9f, 1.0f};
            // The last enabled renderer gives the colour for crate, glow, light and ring; with
            // none it stays light grey.
            for (MeshRenderer* r : o.GetComponentsInChildren<MeshRenderer>())
                if (r->enabled()) body = r->color;
            Handle(o, out);
            float bob = 0.62f + 0.12f * std::sin(now * 2.4f + 3.0f * Unit(o.id(), 2));
            float yaw = now * 0.9f + kTau * Unit(o.id(), 3);
            // Kept without scale, so the icon strokes below can be placed on it in plain units.
            Mat4 m = glm::rotate(glm::translate(Mat4(1.0f), c + Vec3(0, bob, 0)), yaw, vec3::up);
            const float s = 0.62f;
            DrawItem crate = Shape(PrimitiveKind::Box, glm::scale(m, Vec3(s)), body, true);
            if (const Material* mat = materials_.Find("crate")) crate.material = mat->packed();
            out.items.push_back(crate);
            // The icon on its top and on two sides.
            bool cross = *icon == "cross";
            Color ink = cross ? Color{0.9f, 0.15f, 0.15f, 1.0f} : Color{0.35f, 0.2f, 0.6f, 1.0f};
            // `face` has its y axis pointing out of the crate, along the strokes' 0.02 thickness.
            // The "mark" icon is a bar from -0.185 to 0.085 and a dot from 0.12 to 0.22 along z.
            auto mark = [&](const Mat4& face) {
                if (cross) {
                    out.items.push_back(
                        Shape(PrimitiveKind::Box, glm::scale(face, Vec3(0.4f, 0.02f, 0.13f)), ink));
                    out.items.push_back(
                        Shape(PrimitiveKind::Box, glm::scale(face, Vec3(0.13f, 0.02f, 0.4f)), ink));
                } else {
                    out.items.push_back(Shape(PrimitiveKind::Box,
                                              glm::scale(glm::translate(face, Vec3(0, 0, -0.05f)),
                                                         Vec3(0.11f, 0.02f, 0.27f)),
                                              ink));
                    out.items.push_back(Shape(PrimitiveKind::Box,
                                              glm::scale(glm::translate(face, Vec3(0, 0, 0.17f)),
                                                         Vec3(0.11f, 0.02f, 0.1f)),
                                              ink));
                }
            };
            // Half a stroke is 0.01 thick, so 0.011 leaves a gap of 0.001 to the crate and the two
            // surfaces don't flicker.
            mark(glm::translate(m, Vec3(0, s / 2 + 0.011f, 0)));
            // A quarter turn about x, signed by the side, points y outward on the front and on the
            // back.
            for (float side : {1.0f, -1.0f})
                mark(glm::rotate(glm::translate(m, Vec3(0, 0, side * (s / 2 + 0.011f))),
                                 side * kTau / 4, vec3::right));
            // Its glow and a pulsing ring on the ground under it.
            float pulse = 0.5f + 0.5f * std::sin(now * 3.0f + Unit(o.id(), 4) * kTau);
            out.sprites.push_back(
                {c + Vec3(0, bob, 0), 1.6f, {body.r, body.g, body.b, 0.3f}, 1.0f, 0.0f});
            out.lights.push_back({c + Vec3(0, 0.6f, 0),
                                  {body.r * 0.35f, body.g * 0.35f, body.b * 0.35f, 1.0f},
                                  1.6f});
            DrawItem ring = Shape(
                PrimitiveKind::Plane,
                At(c + Vec3(0, 0.035f, 0), Vec3(1.3f + 0.15f * pulse, 1, 1.3f + 0.15f * pulse)),
                {body.r, body.g, body.b, 0.5f + 0.3f * pulse});
            ring.material = {static_cast<float>(MaterialKind::Ring), 0.82f, 0.0f, 0.0f};
            out.items.push_back(ring);
        }
    }
    // Drops objects that AgeOf didn't touch in this frame, so the map can't grow with every id
    // ever seen.
    std::erase_if(seen_, [&](const auto& e) { return e.second.frame != frame_; });
}

}  // namespace quillet::render
