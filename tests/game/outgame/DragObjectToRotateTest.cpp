#include <gtest/gtest.h>

#include "engine/Machine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiSystem.h"
#include "game/presentation/DragObjectToRotate.h"

namespace quillet {
namespace {

float Yaw(const Transform& t) {
    Vec3 f = t.rotation() * Vec3(0, 0, 1);
    return glm::degrees(std::atan2(f.x, f.z));
}

TEST(DragObjectToRotate, TurnsAboutUpByTheDragSpeed) {
    Machine m{MachineConfig{}};
    m.log().setSink({});
    GameObject& hero = m.CreateObject("Preview Hero");
    GameObject& canvas = m.CreateObject("Lobby");
    canvas.AddComponent<ui::Canvas>();
    GameObject& area = m.CreateObject("Turn Area");
    area.transform().SetParent(&canvas.transform(), false);
    area.AddComponent<ui::Image>().SetLayout({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto& drag = area.AddComponent<DragObjectToRotate>();

    // No target yet, and no frame time yet: nothing turns, nothing divides by zero.
    drag.OnDrag({100, 0});
    drag.targetTransform = Ref<Transform>(&hero.transform());
    drag.OnDrag({100, 0});
    EXPECT_NEAR(Yaw(hero.transform()), 0, 1e-4);

    m.Step(0.05);
    struct Case {
        Vec2 delta;
        float degrees;  // (dx / 0.05) * -0.005
    };
    const Case cases[] = {{{10, 0}, -1.0f}, {{-30, 7}, 3.0f}, {{0, 50}, 0.0f}};
    for (const Case& c : cases) {
        float before = Yaw(hero.transform());
        drag.OnDrag(c.delta);
        EXPECT_NEAR(Yaw(hero.transform()) - before, c.degrees, 1e-3) << c.delta.x;
    }
    // Up stays up: only the heading changes.
    EXPECT_NEAR((hero.transform().rotation() * Vec3(0, 1, 0)).y, 1.0f, 1e-5);

    // Through the pointer: a drag across the widget turns the hero (1280x720: one window pixel
    // is one reference pixel).
    float before = Yaw(hero.transform());
    ASSERT_TRUE(ui::UiSystem::PointerDown(m, {600, 300}));
    ui::UiSystem::PointerMove(m, {620, 300});
    ui::UiSystem::PointerUp(m, {620, 300});
    EXPECT_NEAR(Yaw(hero.transform()) - before, -2.0f, 1e-3);
}

}  // namespace
}  // namespace quillet
