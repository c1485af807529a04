#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet {

/// The 32 named object layers and which pairs of layers collide.
class Layers {
public:
    static constexpr int kCount = 32;
    static constexpr int kIgnoreRaycast = 2;
    static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
    /// What queries look at unless told otherwise: every layer but "Ignore Raycast".
    static constexpr uint32_t kDefaultQueryMask = ~(1u << kIgnoreRaycast);
    Layers();

    /// The layer of a name, or -1.
    int NameToLayer(std::string_view name) const;
    const std::string& LayerToName(int layer) const;
    /// A mask of the named layers; unknown names add nothing.
    uint32_t GetMask(std::initializer_list<std::string_view> names) const;
    uint32_t GetMask(const std::vector<std::string>& names) const;
    /// Every layer but "Ignore Raycast".
    uint32_t defaultQueryMask() const;

    bool Collides(int a, int b) const;
    void SetCollides(int a, int b, bool on);
    /// The mask of layers that collide with this one.
    uint32_t CollisionMask(int layer) const { return collides_[layer & 31]; }

    /// Reads {"names": {"8": "Character", ...}, "ignore": [["Character", "Ignore Raycast"], ...]}.
    /// Returns false with a reason on a malformed table; the defaults stay for what it lacks.
    bool Load(const nlohmann::json& j, std::string& error);

private:
    std::array<std::string, kCount> names_;
    std::array<uint32_t, kCount> collides_;
};

}  // namespace quillet
