/*
 * Samples one explosion of the match effects at chosen ages and counts what it draws, then feeds
 * the tuning parser input it has to refuse. The tuning is read from JSON first, and the drawing
 * call fills a fresh draw list from that tuning, a position and an age. The pieces are told apart
 * by their sprite flags, primitive kind and material.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "render/MatchEffects.h"

namespace quillet::render {
namespace {

TEST(MatchEffects, AnExplosionFlashesBurnsRingsThrowsDebrisAndSmokesThenIsGone) {
    MatchEffects::Tuning k;
    ASSERT_TRUE(MatchEffects::Parse(nlohmann::json::parse(R"({"explosion": {"life": 1.0,
        "flash": 0.12, "fireball": 0.45, "ringTime": 0.5, "debris": 10, "smoke": 6}})"),
                                    k, nullptr));
    Material ring;
    ring.kind = MaterialKind::Ring;
    struct Count {
        int flashes = 0, balls = 0, rings = 0, debris = 0, smoke = 0, lights = 0;
    };
    // The other arguments stay the same between calls, so the counts differ by age alone.
    auto look = [&](float age) {
        DrawList out;
        MatchEffects::Explosion(k, {3, 0, 4}, age, 77, &ring, out);
        Count c;
        for (const Sprite& s : out.sprites) {
            c.flashes += s.star > 0.5f;
            c.smoke += s.additive < 0.5f;
        }
        for (const DrawItem& d : out.items) {
            c.balls += d.primitive == PrimitiveKind::Sphere;
            // The material's kind travels as a float in x, hence the cast before comparing.
            c.rings += d.material.x == static_cast<float>(MaterialKind::Ring);
            if (d.primitive == PrimitiveKind::Box) {
                ++c.debris;
                EXPECT_GE(d.model[3][1], 0.05f) << "debris never sinks into the floor";
            }
        }
        c.lights = static_cast<int>(out.lights.size());
        return c;
    };
    // The ages straddle the tuned times: 0.03 is within the flash (0.12), 0.3 is past it but
    // within the fireball (0.45), 0.8 is past fireball and ring (0.5) but within the life of 1.0,
    // and 1.2 is past that.
    Count start = look(0.03f), mid = look(0.3f), late = look(0.8f), gone = look(1.2f);
    EXPECT_EQ(start.flashes, 1);
    EXPECT_GT(start.balls, 3);
    EXPECT_EQ(start.rings, 1);
    EXPECT_EQ(start.debris, 10);
    EXPECT_EQ(start.lights, 1);
    EXPECT_EQ(mid.flashes, 0);
    EXPECT_GT(mid.smoke, 0);
    EXPECT_EQ(late.balls, 0);
    EXPECT_EQ(late.rings, 0);
    EXPECT_GT(late.smoke, 0);
    EXPECT_EQ(late.debris, 10);  // lying where it fell
    EXPECT_EQ(gone.debris + gone.smoke + gone.balls + gone.lights + gone.flashes, 0);
}

TEST(MatchEffects, MalformedTuningIsRefused) {
    // Each text is valid JSON, so the refusal has to come from Parse and not from the JSON
    // library.
    for (const char* bad :
         {R"([])", R"({"explosions": "Explosion"})", R"({"pickups": {"Medical Kit": "heart"}})",
          R"({"explosion": {"debris": 1000}})", R"({"explosion": {"life": 0}})"}) {
        MatchEffects::Tuning k;
        std::string error;
        EXPECT_FALSE(MatchEffects::Parse(nlohmann::json::parse(bad), k, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace quillet::render
