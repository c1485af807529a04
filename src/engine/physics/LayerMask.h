#pragma once

#include <cstdint>

#include "engine/Fields.h"
#include "engine/Layers.h"

namespace quillet {

/// A set of layers as a component field. Content gives it as a list of layer names
/// (["Default", "Ground"]) or as the 32-bit integer of their bits.
struct LayerMask {
    uint32_t value = Layers::kDefaultQueryMask;

    operator uint32_t() const { return value; }
    bool Contains(int layer) const { return layer >= 0 && layer < 32 && ((value >> layer) & 1u); }
};

template <>
struct FieldReader<LayerMask> {
    static bool Read(const nlohmann::json& j, LayerMask& out, FieldContext& ctx);
};

}  // namespace quillet
