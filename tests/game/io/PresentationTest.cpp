/*
 * Checks three small visual components by stepping a bare machine by hand and reading the
 * transforms they leave behind. Each test makes its own machine, places the few objects the
 * component reacts to, advances a frame or two and compares rotation or scale with a value worked
 * out from the scene.
 */
#include <gtest/gtest.h>

#include "engine/EngineComponents.h"
#include "engine/Machine.h"
#include "engine/camera/Camera.h"
#include "engine/physics/BoxCollider.h"
#include "game/character/CharacterMovement.h"
#include "game/presentation/AdjustLengthOfLine.h"
#include "game/presentation/Billboard.h"
#include "game/presentation/CompensateRotation.h"

namespace quillet {
namespace {

std::unique_ptr<Machine> MakeMachine() {
    MachineConfig config;
    config.seed = 3;
    auto m = std::make_unique<Machine>(std::move(config));
    RegisterEngineComponents(m->content().registry());
    return m;
}

TEST(Billboard, LabelsFaceTheCameraWhereverTheyStand) {
    auto m = MakeMachine();
    GameObject& cam = m->CreateObject("Main Camera");
    // Nothing hands the camera to the labels, so they depend on this tag marking it as the main
    // one.
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 20, -8});
    cam.AddComponent<Camera>();
    const Vec3 spots[] = {{0, 0, 0}, {12, 1, 5}, {-7, 0, 20}};
    std::vector<GameObject*> labels;
    for (const Vec3& at : spots) {
        GameObject& label = m->CreateObject("Label");
        label.transform().setPosition(at);
        label.AddComponent<Billboard>();
        labels.push_back(&label);
    }
    m->Step(0.02);
    m->Step(0.02);
    for (GameObject* label : labels) {
        Vec3 towards = glm::normalize(cam.transform().position() - label->transform().position());
        // The dot product of two unit vectors is the cosine of the angle between them, so this
        // allows less than about 0.8 degrees of error. The forward axis must point to the camera,
        // not away from it.
        EXPECT_GT(glm::dot(label->transform().forward(), towards), 0.9999f);
    }
}

TEST(AdjustLengthOfLine, TheLineStopsShortOfTheFirstObstacle) {
    struct Case {
        const char* what;
        float obstacleAt;  // distance of the obstacle's near face, 0 = none
        float expected;
    };
    // The line ends 1 before the obstacle, within the limits 0.1 and 50: 6 gives 5, 1.05 would
    // give 0.05 and is raised to 0.1, and a wall at 70 is out of reach, so the line keeps its full
    // 50.
    const Case cases[] = {{"nothing ahead", 0, 50},
                          {"a wall at 6", 6, 5},
                          {"a wall at 1.05", 1.05f, 0.1f},
                          {"beyond reach", 70, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new machine for each case keeps the previous case's wall out of the way.
        auto m = MakeMachine();
        if (c.obstacleAt > 0) {
            GameObject& wall = m->CreateObject("Wall");
            // The position is the box's centre and the box is 1 deep, so half is added: a near
            // face at 6 needs a centre at 6.5.
            wall.transform().setPosition({0, 1, c.obstacleAt + 0.5f});
            wall.AddComponent<BoxCollider>().size = {4, 4, 1};
        }
        GameObject& line = m->CreateObject("Aim Line");
        line.transform().setPosition({0, 1, 0});
        line.AddComponent<AdjustLengthOfLine>();
        m->Step(0.02);
        m->Step(0.02);
        EXPECT_NEAR(line.transform().localScale().z, c.expected, 1e-3f);
        EXPECT_EQ(line.transform().localScale().x, 1.0f);
    }
}

// The hero faces 0 degrees and the target 90, so halfway is 45. A tenth of that is 4.5, inside the
// loose bounds of 1 and 10 below.
TEST(CompensateRotation, TurnsTowardsHalfwayAndNeverOvershoots) {
    auto m = MakeMachine();
    GameObject& hero = m->CreateObject("Hero");
    auto& movement = hero.AddComponent<CharacterMovement>();
    GameObject& target = m->CreateObject("Aim");
    target.transform().setRotation(math::Euler(0, 90, 0));
    GameObject& visual = m->CreateObject("Visual");
    auto& c = visual.AddComponent<CompensateRotation>();
    c.target = target.transform();
    c.characterMovement = movement;

    m->Step(0.02);  // a tenth of the way to 45 degrees
    float first = math::EulerAngles(visual.transform().rotation()).y;
    EXPECT_GT(first, 1.0f);
    EXPECT_LT(first, 10.0f);
    // At a tenth for 0.02 seconds, a whole second would be five times the way, so the step has to
    // be capped to land on 45.
    m->Step(1.0);  // a long frame lands on the halfway rotation
    EXPECT_NEAR(math::EulerAngles(visual.transform().rotation()).y, 45.0f, 0.01f);

    c.immediateApply = true;
    // The same short frame that covered a tenth before must now reach the target's full 90
    // degrees.
    m->Step(0.02);
    EXPECT_NEAR(math::EulerAngles(visual.transform().rotation()).y, 90.0f, 0.01f);
}

}  // namespace
}  // namespace quillet
