/*
 * Draws turrets, springboards and mines as figures built from primitives, in place of their own
 * renderers. Collect reads the tuning once, then walks the scene objects each frame and picks a
 * kind by name prefix. When the components it needs are there, it marks the object's renderers as
 * handled and calls Turret, Springboard or Mine, which work from their arguments alone and append
 * to the draw list. Besides the tuning, throws_ is kept between frames: the time each expanded
 * springboard was first seen, from which PadTravel gets the pad's height.
 */
#include "render/MapProps.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "engine/ContentLoader.h"
#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/render/MeshRenderer.h"
#include "game/combat/Mine.h"
#include "game/mapobjects/Springboard.h"
#include "game/mapobjects/TurretState.h"
#include "render/character/FigureShapes.h"

namespace quillet::render {

namespace {

constexpr float kTau = 6.2831853f;

bool Starts(const std::string& name, const std::vector<std::string>& prefixes) {
    for (const std::string& p : prefixes)
        if (name.rfind(p, 0) == 0) return true;
    return false;
}

Mat4 At(const Mat4& frame, Vec3 p, Vec3 size) {
    // The scale is applied first and the shift second, so p is in units of the frame and is not
    // stretched by size.
    return glm::scale(glm::translate(frame, p), size);
}

DrawItem Lit(PrimitiveKind kind, const Mat4& model, Color color) {
    DrawItem d;
    d.primitive = kind;
    d.model = model;
    d.color = color;
    return d;
}

DrawItem Glowing(PrimitiveKind kind, const Mat4& model, Color color) {
    DrawItem d = Lit(kind, model, color);
    d.emissive = true;
    // A glowing part stands for light, so it throws no shadow.
    d.castsShadow = false;
    return d;
}

/// A flat ring on the ground, `across` units wide.
DrawItem GroundRing(const Mat4& root, float across, Color color, float inner, float fill) {
    // Below full alpha, so it is blended as a ring and not drawn as an opaque square.
    color.a = std::clamp(color.a, 0.0f, 0.9f);
    // The plane lies 0.03 above the root so that it does not flicker against ground at the same
    // height.
    DrawItem d =
        Glowing(PrimitiveKind::Plane, At(root, {0.0f, 0.03f, 0.0f}, {across, 1, across}), color);
    d.material = {static_cast<float>(MaterialKind::Ring), inner, fill, 0.0f};
    return d;
}

/// A cylinder (unit: 1 across, 2 high) of `across` and `height` standing on `y`.
Mat4 Disc(const Mat4& frame, float y, float across, float height) {
    // The unit cylinder is 2 high and centred, hence the two halves: y 0.22 with height 0.12 gives
    // a centre at 0.28 and a scale of 0.06, which fills 0.22 to 0.34.
    return At(frame, {0.0f, y + 0.5f * height, 0.0f}, {across, 0.5f * height, across});
}

void Handle(GameObject& o, DrawList& out) {
    // The scene renderer skips what is in handled, so without this the object would be drawn
    // twice.
    for (MeshRenderer* r : o.GetComponentsInChildren<MeshRenderer>(true)) out.handled.insert(r);
}

/// The first enabled renderer's colour among the object's children named `child` (or any).
Color ColourOf(GameObject& o, const char* child, Color fallback) {
    for (MeshRenderer* r : o.GetComponentsInChildren<MeshRenderer>(true))
        if (!child || r->gameObject().name() == child) return r->color;
    return fallback;
}

// One NaN or infinite entry would spread to each part placed with the matrix, so Collect leaves
// such an object out.
bool Finite(const Mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

}  // namespace

bool MapProps::Parse(const nlohmann::json& j, Tuning& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!j.is_object()) return fail("not an object");
    // Values are read into a local copy and moved to out only at the end, so a failure halfway
    // leaves the caller's tuning as it was. Absent keys keep their defaults.
    Tuning t;
    auto names = [&](const char* key, std::vector<std::string>& into) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        if (!it->is_array()) return false;
        for (const auto& n : *it) {
            if (!n.is_string() || n.get<std::string>().empty()) return false;
            // Names are added to whatever the list holds by default; they do not replace it.
            into.push_back(n.get<std::string>());
        }
        return true;
    };
    if (!names("turrets", t.turrets) || !names("springboards", t.springboards) ||
        !names("mines", t.mines))
        return fail("turrets, springboards, mines: lists of names");
    const std::pair<const char*, Color*> colours[] = {
        {"turretBody", &t.turretBody},   {"turretHead", &t.turretHead},
        {"turretFree", &t.turretFree},   {"turretHeld", &t.turretHeld},
        {"springBase", &t.springBase},   {"springArrow", &t.springArrow},
        {"springLight", &t.springLight}, {"mineBody", &t.mineBody},
        {"mineLight", &t.mineLight},
    };
    for (const auto& [key, into] : colours) {
        auto it = j.find(key);
        if (it == j.end()) continue;
        auto c = ParseHexColor(*it);
        if (!c) return fail(fmt::format("{}: not #RRGGBB", key));
        *into = *c;
    }
    for (auto [key, into] :
         {std::pair{"springPress", &t.springPress}, std::pair{"springLift", &t.springLift}}) {
        auto it = j.find(key);
        if (it == j.end()) continue;
        // The limit keeps the travel of the pad in proportion to a base that is less than half a
        // unit high at rest.
        if (!it->is_number() || it->get<float>() < 0.0f || it->get<float>() > 0.5f)
            return fail(fmt::format("{}: units from 0 to 0.5", key));
        *into = it->get<float>();
    }
    if (auto it = j.find("mineBlink"); it != j.end()) {
        // The lower bound also keeps the blink period, which Mine divides by, away from zero.
        if (!it->is_number() || it->get<float>() < 0.1f || it->get<float>() > 10.0f)
            return fail("mineBlink: seconds from 0.1 to 10");
        t.mineBlink = it->get<float>();
    }
    out = std::move(t);
    return true;
}

void MapProps::Turret(const Tuning& k, const Mat4& root, const Mat4& gun, Color ring, bool held,
                      float now, DrawList& out) {
    using shapes::Shade;
    // The foot and the column up to the head.
    out.items.push_back(Lit(PrimitiveKind::Cylinder, Disc(root, 0.0f, 1.5f, 0.22f), k.turretBody));
    // The parts stack without gaps: the foot ends at 0.22, this step at 0.34 and the column at
    // 1.2.
    out.items.push_back(
        Lit(PrimitiveKind::Cylinder, Disc(root, 0.22f, 1.1f, 0.12f), Shade(k.turretBody, 1.25f)));
    out.items.push_back(
        Lit(PrimitiveKind::Cylinder, Disc(root, 0.34f, 0.42f, 0.86f), Shade(k.turretBody, 0.8f)));
    // The head turns with the gun: a housing, a collar, the barrel and its muzzle.
    Mat4 head = shapes::RigidOf(gun);
    out.items.push_back(Lit(PrimitiveKind::Cylinder,
                            At(head, {0.0f, -0.3f, 0.0f}, {0.7f, 0.06f, 0.7f}),
                            Shade(k.turretBody, 0.6f)));
    out.items.push_back(
        Lit(PrimitiveKind::Box, At(head, {0.0f, 0.0f, -0.05f}, {0.8f, 0.5f, 0.8f}), k.turretHead));
    out.items.push_back(Lit(PrimitiveKind::Box,
                            At(head, {0.0f, 0.28f, -0.1f}, {0.6f, 0.08f, 0.55f}),
                            Shade(k.turretHead, 1.2f)));
    for (float side : {-1.0f, 1.0f})
        out.items.push_back(Lit(PrimitiveKind::Box,
                                At(head, {side * 0.42f, 0.0f, -0.05f}, {0.06f, 0.34f, 0.6f}),
                                Shade(k.turretHead, 0.7f)));
    // A quarter turn about the right axis lays the cylinder's y along the head's forward z. Scaled
    // to 0.8 long around z 0.62, the barrel reaches from 0.22 to 1.02.
    Mat4 barrel = glm::rotate(glm::translate(head, {0.0f, 0.02f, 0.62f}), kTau / 4, vec3::right);
    out.items.push_back(Lit(PrimitiveKind::Cylinder, glm::scale(barrel, {0.16f, 0.4f, 0.16f}),
                            Shade(k.turretBody, 0.5f)));
    // Here y runs along the barrel, so a shift of 0.38 puts the muzzle at z 1.0, where it covers
    // the barrel's end from 0.94 to 1.06.
    out.items.push_back(
        Lit(PrimitiveKind::Cylinder,
            glm::scale(glm::translate(barrel, {0.0f, 0.38f, 0.0f}), {0.24f, 0.06f, 0.24f}),
            Shade(k.turretBody, 0.4f)));
    // The sensor: amber and breathing while free, steady green once held.
    float breathe = held ? 1.0f : 0.55f + 0.45f * std::sin(now * 3.0f);
    Color light = held ? k.turretHeld : k.turretFree;
    Color lit{light.r * breathe, light.g * breathe, light.b * breathe, 1.0f};
    out.items.push_back(
        Glowing(PrimitiveKind::Box, At(head, {0.0f, 0.1f, 0.36f}, {0.5f, 0.09f, 0.06f}), lit));
    out.items.push_back(
        Glowing(PrimitiveKind::Box, At(head, {0.0f, 0.33f, 0.05f}, {0.36f, 0.03f, 0.14f}), lit));
    Vec3 eye = Vec3(head * Vec4(0.0f, 0.36f, 0.1f, 1.0f));
    out.sprites.push_back({eye, 0.5f, {light.r, light.g, light.b, 0.45f * breathe}, 1.0f, 0.0f});
    // The platform a character stands on to take it.
    ring.a = held ? 0.85f : std::max(ring.a, 0.35f);
    out.items.push_back(GroundRing(root, 2.5f, ring, 0.9f, held ? 0.18f : 0.08f));
}

// Height of the pad relative to its rest, for a time in seconds since the throw. It first sinks
// evenly to -springPress within 0.06 seconds, then swings and comes to rest at 0.6.
float MapProps::PadTravel(const Tuning& k, float sinceThrow) {
    constexpr float kPress = 0.06f, kEnd = 0.6f;
    // The negated test catches NaN as well as the -1 that Collect passes for a board that is not
    // throwing.
    if (!(sinceThrow >= 0.0f) || sinceThrow >= kEnd) return 0.0f;
    if (sinceThrow < kPress) return -k.springPress * sinceThrow / kPress;
    // From the bottom a damped swing: up past the rest, then settling.
    float u = sinceThrow - kPress;
    // The exponential damps the swing and the second factor brings it to exactly zero at kEnd, so
    // the pad does not jump when the early return takes over.
    float fade = std::exp(-5.0f * u) * (1.0f - (sinceThrow / kEnd) * (sinceThrow / kEnd));
    // The cosine carries on from the pressed position and the sine adds the lift. About 0.16
    // seconds after the throw the cosine is zero and the pad stands near 0.57 of springLift.
    return fade * (-k.springPress * std::cos(16.0f * u) + k.springLift * std::sin(16.0f * u));
}

void MapProps::Springboard(const Tuning& k, const Mat4& root, Color pad, Vec3 throwDirection,
                           float now, float sinceThrow, DrawList& out) {
    using shapes::Shade;
    // The pad is drawn solid whatever alpha its renderer's colour had.
    pad.a = 1.0f;
    const float travel = PadTravel(k, sinceThrow);
    // A flash that fades over the throw's first half second.
    const float flash = sinceThrow >= 0.0f && sinceThrow < 0.5f ? 1.0f - sinceThrow / 0.5f : 0.0f;
    // The bolted base: a plinth, a dark rim and four bolts.
    out.items.push_back(Lit(PrimitiveKind::Cylinder, Disc(root, 0.0f, 1.6f, 0.14f), k.springBase));
    out.items.push_back(
        Lit(PrimitiveKind::Cylinder, Disc(root, 0.0f, 1.72f, 0.05f), Shade(k.springBase, 0.7f)));
    for (int i = 0; i < 4; ++i) {
        // The bolts start at an eighth of a turn and go on by quarters, so the first one is at x
        // 0.53, z 0.53.
        float a = kTau * (0.125f + 0.25f * static_cast<float>(i));
        out.items.push_back(
            Lit(PrimitiveKind::Box,
                At(root, {0.75f * std::cos(a), 0.15f, 0.75f * std::sin(a)}, {0.1f, 0.04f, 0.1f}),
                Shade(k.springBase, 2.4f)));
    }
    // The spring's coils under the pad, spread as it lifts.
    const float gap = std::max(0.075f + travel / 3.0f, 0.04f);
    for (int i = 0; i < 3; ++i)
        out.items.push_back(Lit(PrimitiveKind::Cylinder,
                                Disc(root, 0.16f + gap * static_cast<float>(i), 1.15f, 0.035f),
                                Shade(k.springBase, 2.2f)));
    // The core grows with a rising pad so that its top stays at the pad's underside, 0.38 +
    // travel; it does not shrink when the pad is pressed.
    out.items.push_back(Lit(PrimitiveKind::Cylinder,
                            Disc(root, 0.14f, 0.7f, 0.24f + std::max(travel, 0.0f)),
                            Shade(k.springBase, 1.4f)));
    // The pad, its cover and the arrows all add the same travel, so they move as one piece.
    out.items.push_back(Lit(PrimitiveKind::Cylinder, Disc(root, 0.38f + travel, 1.45f, 0.1f), pad));
    out.items.push_back(
        Lit(PrimitiveKind::Cylinder, Disc(root, 0.48f + travel, 1.2f, 0.012f), Shade(pad, 0.75f)));
    // Arrows on the pad point where it throws, running outwards one after the other.
    Vec3 flat{throwDirection.x, 0.0f, throwDirection.z};
    Vec3 origin = Vec3(root[3]);
    // A throw straight up has no direction on the ground, so the arrows then keep to world +Z.
    // Otherwise atan2(x, z) turns +Z onto the throw: (1, 0, 0) gives a quarter turn.
    float yaw = math::SqrMagnitude(flat) > 1e-6f ? std::atan2(flat.x, flat.z) : 0.0f;
    // The throw direction is in world space, so the frame is built from the root's position alone;
    // using the root's rotation as well would turn the arrows twice.
    Mat4 face = glm::rotate(glm::translate(Mat4(1.0f), origin + Vec3(0.0f, 0.5f + travel, 0.0f)),
                            yaw, vec3::up);
    for (int i = 0; i < 3; ++i) {
        // Each arrow lags the one before it by 1.6 radians, which makes the light run outwards.
        // The flash sets a floor, so all three are bright at the moment of the throw.
        float wave =
            std::max(0.5f + 0.5f * std::sin(now * 5.0f - 1.6f * static_cast<float>(i)), flash);
        Color c{k.springArrow.r * (0.45f + 0.55f * wave), k.springArrow.g * (0.45f + 0.55f * wave),
                k.springArrow.b * (0.45f + 0.55f * wave), 1.0f};
        float z = -0.3f + 0.28f * static_cast<float>(i);
        for (float side : {-1.0f, 1.0f}) {
            Mat4 m = glm::translate(face, {side * 0.11f, 0.0f, z});
            // The two bars lean inwards by an eighth of a turn and meet at the front, which makes
            // a chevron pointing along the throw.
            m = glm::rotate(m, -side * kTau / 8, vec3::up);
            out.items.push_back(
                Glowing(PrimitiveKind::Box, glm::scale(m, {0.07f, 0.02f, 0.34f}), c));
        }
    }
    // Status lamps on the base's edge, either side of the throw: steady while ready, a bright
    // flash as it throws.
    Mat4 ground = glm::rotate(glm::translate(Mat4(1.0f), origin), yaw, vec3::up);
    Color lamp = flash > 0.0f ? k.springLight : Shade(k.springArrow, 0.8f);
    for (float side : {-1.0f, 1.0f}) {
        Vec3 lampAt = Vec3(ground * Vec4(side * 0.8f, 0.16f, 0.0f, 1.0f));
        out.items.push_back(Glowing(PrimitiveKind::Sphere,
                                    glm::scale(glm::translate(Mat4(1.0f), lampAt), Vec3(0.14f)),
                                    lamp));
        // The lamp's glow grows from 0.45 to 1.35 at the start of a throw, and turns from a disc
        // into a star for as long as the flash lasts.
        out.sprites.push_back({lampAt + Vec3(0.0f, 0.05f, 0.0f),
                               0.45f + 0.9f * flash,
                               {lamp.r, lamp.g, lamp.b, 0.35f + 0.5f * flash},
                               1.0f,
                               flash > 0.0f ? 1.0f : 0.0f});
    }
    Color ring = k.springArrow;
    // The ring is at three quarters of its alpha when idle and at full strength in a flash;
    // GroundRing still caps it at 0.9.
    ring.a = std::min(1.0f, ring.a * (0.75f + 0.25f * flash));
    out.items.push_back(GroundRing(root, 1.85f, ring, 0.82f, 0.2f * flash));
    // The light follows the flash in strength, from 0.25 to 0.75, and in radius, from 1.8 to 3.
    float glow = 0.25f + 0.5f * flash;
    out.lights.push_back(
        {origin + Vec3(0.0f, 0.6f, 0.0f),
         {k.springArrow.r * glow, k.springArrow.g * glow, k.springArrow.b * glow, 1.0f},
         1.8f + 1.2f * flash});
}

void MapProps::Mine(const Tuning& k, const Mat4& root, Color guide, float now, float seed,
                    DrawList& out) {
    using shapes::Shade;
    out.items.push_back(
        Lit(PrimitiveKind::Cylinder, Disc(root, 0.0f, 0.72f, 0.05f), Shade(k.mineBody, 1.8f)));
    out.items.push_back(Lit(PrimitiveKind::Cylinder, Disc(root, 0.05f, 0.62f, 0.1f), k.mineBody));
    // Four bolts round the top and the cap with the fuse light.
    for (int i = 0; i < 4; ++i) {
        float a = kTau * (0.125f + 0.25f * static_cast<float>(i));
        out.items.push_back(
            Lit(PrimitiveKind::Box,
                At(root, {0.22f * std::cos(a), 0.16f, 0.22f * std::sin(a)}, Vec3(0.06f)),
                Shade(k.mineBody, 2.6f)));
    }
    out.items.push_back(
        Lit(PrimitiveKind::Cylinder, Disc(root, 0.15f, 0.26f, 0.05f), Shade(k.mineBody, 2.0f)));
    float period = std::max(k.mineBlink, 0.1f);
    // The seed shifts each mine within the period so that they do not all blink together: with
    // period 2 and seed 0.5, a mine runs 1 second ahead.
    float phase = std::fmod(now + seed * period, period) / period;
    // The fuse is lit for the first 18 percent of the period, 0.36 seconds out of 2. The star, the
    // light and the fuller ring below share this flag and so stay in step.
    bool on = phase < 0.18f;
    Color light = on ? k.mineLight : Shade(k.mineLight, 0.6f);
    out.items.push_back(
        Glowing(PrimitiveKind::Sphere, At(root, {0.0f, 0.22f, 0.0f}, Vec3(0.12f)), light));
    Vec3 top = Vec3(root * Vec4(0.0f, 0.24f, 0.0f, 1.0f));
    if (on) {
        out.sprites.push_back(
            {top, 0.6f, {k.mineLight.r, k.mineLight.g, k.mineLight.b, 0.8f}, 1.0f, 1.0f});
        out.lights.push_back(
            {top, {k.mineLight.r * 0.5f, k.mineLight.g * 0.5f, k.mineLight.b * 0.5f, 1.0f}, 1.4f});
    }
    // Where it bites: a red ring as wide as its trigger.
    guide.a = std::clamp(guide.a, 0.3f, 1.0f);
    out.items.push_back(GroundRing(root, 1.6f, guide, 0.86f, on ? 0.16f : 0.08f));
}

void MapProps::Collect(Machine& machine, double realTime, DrawList& out) {
    if (!loaded_) {
        // Set before reading, so a missing or broken file is reported once and the default tuning
        // stays in use.
        loaded_ = true;
        std::string error;
        auto j = machine.content().ReadJson("render/props.json", error);
        if (!j || !Parse(*j, tuning_, &error))
            fmt::print(stderr, "renderer: render/props.json: {}\n", error);
    }
    if (!std::isfinite(realTime)) return;
    // Wrapping keeps the float fine enough for smooth motion: below 1000 its steps are under
    // 0.0001 seconds, while at a million seconds they would be 0.0625.
    const float now = static_cast<float>(std::fmod(realTime, 1000.0));
    std::vector<uint64_t> seen;  // springboards throwing this frame
    for (const auto& object : machine.scenes().objects()) {
        GameObject& o = *object;
        if (o.isDestroyed() || !o.activeInHierarchy()) continue;
        const std::string& name = o.name();
        Mat4 root = o.transform().localToWorldMatrix();
        if (!Finite(root)) continue;
        // The first kind whose prefix fits wins, so a name that fits the turrets is not tried as a
        // springboard or a mine.
        if (Starts(name, tuning_.turrets)) {
            auto* state = o.GetComponent<TurretState>();
            GameObject* gun = nullptr;
            // Only direct children are searched, and the last one of that name is taken.
            for (auto& child : o.transform().children())
                if (child->gameObject().name() == "Gun") gun = &child->gameObject();
            // Leaving before Handle lets an incomplete turret keep its own renderers; the
            // springboard branch does the same.
            if (!state || !gun) continue;
            Handle(o, out);
            Color ring = state->guide ? state->guide->color : Color{1, 1, 1, 0.25f};
            // A guide with an alpha above 0.99 is what marks the turret as held.
            Turret(tuning_, shapes::RigidOf(root), gun->transform().localToWorldMatrix(), ring,
                   ring.a > 0.99f, now, out);
        } else if (Starts(name, tuning_.springboards)) {
            auto* board = o.GetComponent<quillet::Springboard>();
            if (!board) continue;
            Color pad = ColourOf(o, nullptr, {0.13f, 0.63f, 0.94f, 1.0f});
            Handle(o, out);
            // forceVector is turned by the object's rotation into world space, as Springboard
            // expects.
            Vec3 dir = o.transform().rotation() * board->forceVector;
            float sinceThrow = -1.0f;
            if (board->isExpanded) {
                // try_emplace keeps the time already stored, so the throw counts from the first
                // frame the board was seen expanded.
                auto at = throws_.try_emplace(o.id(), now).first;
                // The window's clock may start again (or wrap): the throw starts now then.
                if (now < at->second) at->second = now;
                sinceThrow = now - at->second;
                seen.push_back(o.id());
            }
            Springboard(tuning_, shapes::RigidOf(root), pad, dir, now, sinceThrow, out);
        } else if (Starts(name, tuning_.mines) && o.GetComponent<quillet::Mine>()) {
            Color guide = ColourOf(o, "Guide", {1.0f, 0.2f, 0.2f, 0.5f});
            Handle(o, out);
            // The id gives each mine a fixed seed from 0 to below 1: id 100 leaves 3, or about
            // 0.03.
            float seed = static_cast<float>(o.id() % 97) / 97.0f;
            Mine(tuning_, shapes::RigidOf(root), guide, now, seed, out);
        }
    }
    // Boards that were not drawn expanded this frame lose their start time, so the next throw
    // starts at zero and entries for vanished objects do not pile up.
    std::erase_if(throws_, [&](const auto& entry) {
        return std::find(seen.begin(), seen.end(), entry.first) == seen.end();
    });
}

}  // namespace quillet::render
