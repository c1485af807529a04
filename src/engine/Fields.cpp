/*
 * Turns JSON values into vectors, rotations and colours for the component field tables. Each
 * reader works on a local array and assigns the field only once the whole value has passed, so a
 * refused value leaves the field as it was. Refusals go through ctx.Fail, which stores the message
 * and returns the false that the reader passes on.
 */
#include "engine/Fields.h"

#include <cstdlib>

namespace quillet {

namespace {
// Takes a list of exactly n numbers, or an object keyed by the single letters in names; other keys
// are ignored. On failure out may be half written, so callers pass a scratch array, filled
// beforehand with the defaults.
bool ReadFloats(const nlohmann::json& j, float* out, size_t n, const char* names,
                FieldContext& ctx) {
    if (j.is_array()) {
        if (j.size() != n) return ctx.Fail("expected " + std::to_string(n) + " numbers");
        for (size_t i = 0; i < n; ++i) {
            if (!j[i].is_number()) return ctx.Fail("expected numbers");
            out[i] = j[i].get<float>();
        }
        return true;
    }
    if (j.is_object()) {
        for (size_t i = 0; i < n; ++i) {
            std::string key(1, names[i]);
            auto it = j.find(key);
            if (it == j.end()) continue;  // a missing axis keeps its value
            if (!it->is_number()) return ctx.Fail(key + ": expected a number");
            out[i] = it->get<float>();
        }
        return true;
    }
    return ctx.Fail("expected a list of numbers");
}
}  // namespace

bool FieldReader<Vec3>::Read(const nlohmann::json& j, Vec3& out, FieldContext& ctx) {
    // Starts from the current value, so {"y": 5} over (1, 2, 3) gives (1, 5, 3).
    float v[3] = {out.x, out.y, out.z};
    if (!ReadFloats(j, v, 3, "xyz", ctx)) return false;
    out = {v[0], v[1], v[2]};
    return true;
}

bool FieldReader<Vec2>::Read(const nlohmann::json& j, Vec2& out, FieldContext& ctx) {
    float v[2] = {out.x, out.y};
    if (!ReadFloats(j, v, 2, "xy", ctx)) return false;
    out = {v[0], v[1]};
    return true;
}

bool FieldReader<Quat>::Read(const nlohmann::json& j, Quat& out, FieldContext& ctx) {
    // Only "w" marks a quaternion; {"y": 90} without it is a turn of 90 degrees.
    if (j.is_object() && j.contains("w")) {
        float v[4] = {0, 0, 0, 1};
        if (!ReadFloats(j, v, 4, "xyzw", ctx)) return false;
        // The constructor takes w first, while v holds x, y, z, w.
        Quat q(v[3], v[0], v[1], v[2]);
        if (glm::length(q) < 1e-6f) return ctx.Fail("a rotation of length 0");
        out = glm::normalize(q);
        return true;
    }
    float e[3] = {0, 0, 0};
    if (!ReadFloats(j, e, 3, "xyz", ctx)) return false;
    out = math::Euler(e[0], e[1], e[2]);
    return true;
}

bool FieldReader<Color>::Read(const nlohmann::json& j, Color& out, FieldContext& ctx) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
            return ctx.Fail("expected \"#RRGGBB\" or \"#RRGGBBAA\"");
        // Checked first because strtol stops quietly at a bad digit and returns what it has so
        // far.
        for (size_t i = 1; i < s.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(s[i])))
                return ctx.Fail("expected hexadecimal digits");
        // Reads the two digits at an offset as 0..1: in "#FF8000", byte(1) is 255 / 255 = 1 and
        // byte(3) is 128 / 255, about 0.5.
        auto byte = [&](size_t at) {
            return std::strtol(s.substr(at, 2).c_str(), nullptr, 16) / 255.0f;
        };
        out = {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
        return true;
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4))
        return ctx.Fail("expected [r, g, b] or [r, g, b, a]");
    float v[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return ctx.Fail("expected numbers");
        v[i] = j[i].get<float>();
    }
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

}  // namespace quillet
