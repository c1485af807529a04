#pragma once

#include <cstddef>
#include <utility>

#include "engine/Random.h"

namespace quillet {

/// In-place shuffling of any indexable list with a caller-supplied random source.
struct ShuffleItem {
    /// Forward Fisher-Yates: for each i, swap element i with one drawn from [i, count).
    template <typename List>
    static void Shuffle(List& list, Random& random) {
        const int count = static_cast<int>(list.size());
        for (int i = 0; i < count; ++i) Swap(list, i, random.Range(i, count));
    }
    template <typename List>
    static void Swap(List& list, size_t i, size_t j) {
        using std::swap;
        swap(list[i], list[j]);
    }
};

}  // namespace quillet
