/*
 * Walks the live, active objects of the loaded scenes once and appends what they show to a
 * SceneFrame; nothing is cleared here, so the caller starts with an empty one. Mesh renderers
 * become solids placed by ShapeFrame, lines and trails become ribbons in world space, and particle
 * systems are only listed on the way and simulated together at the end. Collect should run once a
 * frame, because the simulator kept between calls ages and forgets particles by what it is given.
 */
#include "render/SceneCollector.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TrailRenderer.h"

namespace quillet::render {

namespace {

const char* const kEmission = "_EmissionColor";

Color Lerp(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

/// The primitive's frame inside its object: fitted to a collider of the same kind there.
Mat4 ShapeFrame(const GameObject& o, PrimitiveKind kind) {
    // Built as move, then turn, then scale, which act on a point in the reverse order: the shape
    // is sized while still upright. Without a matching collider the frame stays the identity.
    Mat4 m(1.0f);
    switch (kind) {
        case PrimitiveKind::Box:
            if (auto* c = o.GetComponent<BoxCollider>())
                m = glm::scale(glm::translate(m, c->center), c->size);
            break;
        case PrimitiveKind::Sphere:
            // The unit ball has diameter 1, hence twice the radius.
            if (auto* c = o.GetComponent<SphereCollider>())
                m = glm::scale(glm::translate(m, c->center), Vec3(2.0f * c->radius));
            break;
        case PrimitiveKind::Capsule:
            if (auto* c = o.GetComponent<CapsuleCollider>()) {
                m = glm::translate(m, c->center);
                // The unit capsule lies along y; the collider's axis may be x or z.
                if (c->direction == 0)
                    m = glm::rotate(m, glm::radians(-90.0f), vec3::forward);
                else if (c->direction == 2)
                    m = glm::rotate(m, glm::radians(90.0f), vec3::right);
                // A height below the diameter counts as a ball. The unit capsule is 1 across and 2
                // long, so radius 0.5 with height 3 scales by (1, 1.5, 1).
                float length = std::max(c->height, 2.0f * c->radius);
                m = glm::scale(m, Vec3(2.0f * c->radius, 0.5f * length, 2.0f * c->radius));
            }
            break;
        default:
            break;
    }
    return m;
}

bool Visible(const Component& c, const std::unordered_set<const Component*>& handled) {
    return c.isActiveAndEnabled() && !c.isDestroyed() && !handled.contains(&c);
}

}  // namespace

void SceneCollector::Collect(Machine& machine, const std::unordered_set<const Component*>& handled,
                             const MaterialTable& materials, double realTime, SceneFrame& out) {
    systems_.clear();
    double now = machine.clock().time();
    for (const auto& object : machine.scenes().objects()) {
        const GameObject& o = *object;
        if (o.isDestroyed() || !o.activeInHierarchy()) continue;
        const Material* material = nullptr;
        // Tells not yet looked up from looked up without a match, so the rules run at most once
        // per object, and not at all without a visible mesh.
        bool looked = false;
        for (const MeshRenderer* r : o.GetComponents<MeshRenderer>()) {
            if (!Visible(*r, handled)) continue;
            if (!looked) {
                material = materials.For(machine, o);
                looked = true;
            }
            Solid s;
            s.primitive = r->primitive();
            if (s.primitive == PrimitiveKind::None) s.mesh = r->mesh;
            s.model = o.transform().localToWorldMatrix() * ShapeFrame(o, s.primitive);
            s.color = r->color;
            if (auto it = r->colors.find(kEmission); it != r->colors.end()) s.emission = it->second;
            if (material) {
                s.material = material->packed();
                // The look replaces the hue only; the renderer's own alpha stays, and with it the
                // choice between opaque and transparent.
                if (material->color)
                    s.color = {material->color->r, material->color->g, material->color->b,
                               s.color.a};
            }
            s.castsShadow = !s.transparent();
            out.solids.push_back(std::move(s));
        }
        for (const LineRenderer* l : o.GetComponents<LineRenderer>()) {
            if (!Visible(*l, handled) || l->positions.size() < 2) continue;
            Ribbon ribbon;
            Mat4 toWorld = l->useWorldSpace ? Mat4(1.0f) : o.transform().localToWorldMatrix();
            size_t n = l->positions.size();
            for (size_t i = 0; i < n; ++i) {
                // At least two points are left here, so n - 1 is not zero. The blend goes by
                // index, not length: three points give 0, 0.5 and 1.
                float t = static_cast<float>(i) / static_cast<float>(n - 1);
                ribbon.points.push_back(Vec3(toWorld * Vec4(l->positions[i], 1.0f)));
                ribbon.widths.push_back(l->startWidth + (l->endWidth - l->startWidth) * t);
                ribbon.colors.push_back(Lerp(l->startColor, l->endColor, t));
            }
            out.ribbons.push_back(std::move(ribbon));
        }
        for (const TrailRenderer* trail : o.GetComponents<TrailRenderer>()) {
            if (!Visible(*trail, handled) || trail->points().empty()) continue;
            float life = std::max(trail->time, 1e-3f);
            Ribbon ribbon;
            // Newest first: the head is where the object is now.
            auto add = [&](const Vec3& p, double dropped) {
                // With a life of 0.5 s, a point dropped 0.2 s ago has age 0.4 and keeps 60 percent
                // of its alpha.
                float age = std::clamp(static_cast<float>(now - dropped) / life, 0.0f, 1.0f);
                ribbon.points.push_back(p);
                ribbon.widths.push_back(trail->startWidth +
                                        (trail->endWidth - trail->startWidth) * age);
                Color c = trail->color;
                c.a *= 1.0f - age;
                ribbon.colors.push_back(c);
            };
            Vec3 head = o.transform().position();
            const auto& points = trail->points();
            // An object still at its newest point gets no extra head; the zero-length piece would
            // have no direction.
            if (math::Distance(head, points.back().position) > 1e-4f) add(head, now);
            for (auto it = points.rbegin(); it != points.rend(); ++it) add(it->position, it->time);
            // A trail is a shot or a flying charge: it glows.
            ribbon.glow = 3.0f;
            if (ribbon.points.size() >= 2) out.ribbons.push_back(std::move(ribbon));
        }
        for (const ParticleSystem* ps : o.GetComponents<ParticleSystem>())
            if (Visible(*ps, handled)) systems_.push_back(ps);
    }
    // After the loop, since a system absent from the list is dropped with its particles.
    particles_.Simulate(systems_, realTime, out.sprites);
}

}  // namespace quillet::render
