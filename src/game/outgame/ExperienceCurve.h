#pragma once

namespace quillet {

/// The player's level curve: how far into the current level a total of experience is, and how
/// much the level needs. Levels 1 to 5 have steps of their own; from level 6 the levels come in
/// bands of equal steps (1000 up to 24, 2500 up to 34, 5000 beyond).
class ExperienceCurve {
public:
    struct Progress {
        int progress = 0;
        int step = 1;
        /// progress / step, limited to 0..1.
        float Fraction() const;
    };

    /// The progress within `level` of a total of experience. A total below the level's start (a
    /// stale or inconsistent answer) counts as no progress.
    static Progress Of(int level, int totalExp);
};

}  // namespace quillet
