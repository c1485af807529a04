#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "engine/Component.h"

namespace quillet {

/// Remembers whether a component of one class is also of another, so that finding a component
/// by type does not walk the class hierarchy (comparing type names) on every look-up. The answer
/// for a pair of classes never changes, so a remembered answer is the one dynamic_cast gives.
/// One per machine; a small table where a newer pair takes the place of an older one.
class TypeCasts {
public:
    /// The component (never null) as a T, or null when it is not one: dynamic_cast<T*>(c),
    /// remembered.
    template <typename T>
    T* As(Component* c) {
        if constexpr (!std::is_base_of_v<Component, T>) {
            return dynamic_cast<T*>(c);  // a cross-cast to an interface: asked every time
        } else {
            const std::type_info* actual = &typeid(*c);
            const std::type_info* wanted = &typeid(T);
            Entry& e = entries_[SlotOf(actual, wanted)];
            if (e.actual != actual || e.wanted != wanted)
                e = {actual, wanted, dynamic_cast<T*>(c) != nullptr};
            return e.is ? static_cast<T*>(c) : nullptr;
        }
    }

private:
    static constexpr int kBits = 9;
    struct Entry {
        const std::type_info* actual = nullptr;
        const std::type_info* wanted = nullptr;
        bool is = false;
    };
    static size_t SlotOf(const void* a, const void* b) {
        uint64_t k =
            reinterpret_cast<uintptr_t>(a) * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(b);
        return static_cast<size_t>((k * 0x9E3779B97F4A7C15ull) >> (64 - kBits));
    }
    std::array<Entry, size_t{1} << kBits> entries_{};
};

}  // namespace quillet
