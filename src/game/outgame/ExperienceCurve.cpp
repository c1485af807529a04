#include "game/outgame/ExperienceCurve.h"

#include <algorithm>
#include <array>

namespace quillet {

namespace {

struct Early {
    int start;
    int step;
};
// Levels 1 to 5: where each starts and what it needs.
constexpr std::array<Early, 5> kEarly{{{0, 100}, {100, 150}, {250, 250}, {500, 500}, {1000, 750}}};

struct Band {
    int firstLevel;
    int start;
    int step;
};
// From level 6 on, the highest band whose first level has been reached applies.
constexpr std::array<Band, 3> kBands{{{6, 1750, 1000}, {25, 20750, 2500}, {35, 45750, 5000}}};

}  // namespace

float ExperienceCurve::Progress::Fraction() const {
    if (step <= 0) return 0.0f;
    return std::clamp(static_cast<float>(progress) / static_cast<float>(step), 0.0f, 1.0f);
}

ExperienceCurve::Progress ExperienceCurve::Of(int level, int totalExp) {
    Progress out;
    if (level < 6) {
        const Early& e = kEarly[static_cast<size_t>(std::clamp(level, 1, 5) - 1)];
        out.step = e.step;
        out.progress = std::max(0, totalExp - e.start);
        return out;
    }
    const Band* band = &kBands[0];
    for (const Band& b : kBands)
        if (level >= b.firstLevel) band = &b;
    out.step = band->step;
    out.progress = totalExp < band->start ? 0 : (totalExp - band->start) % band->step;
    return out;
}

}  // namespace quillet
