/*
 * Reads a layer mask from JSON, given as integer bits or layer names, and writes the output only
 * on success.
 */
#include "engine/physics/LayerMask.h"

#include "engine/Machine.h"

namespace quillet {

bool FieldReader<LayerMask>::Read(const nlohmann::json& j, LayerMask& out, FieldContext& ctx) {
    if (j.is_number_unsigned() || (j.is_number_integer() && j.get<long long>() >= 0)) {
        if (j.get<unsigned long long>() > 0xFFFFFFFFull) return ctx.Fail("mask out of range");
        out.value = static_cast<uint32_t>(j.get<unsigned long long>());
        return true;
    }
    if (!j.is_array()) return ctx.Fail("expected a list of layer names or an integer mask");
    const Layers& layers = ctx.machine.content().layers();
    // Names of layers 0 and 3 give 1 + 8 = 9; an empty list leaves 0, which contains no layer.
    uint32_t mask = 0;
    for (auto& n : j) {
        int layer = n.is_string() ? layers.NameToLayer(n.get<std::string>()) : -1;
        if (layer < 0) return ctx.Fail("unknown layer " + n.dump());
        mask |= 1u << layer;
    }
    out.value = mask;
    return true;
}

}  // namespace quillet
