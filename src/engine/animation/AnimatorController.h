#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

/// What an animator's controller declares, from content/animators/<name>.json:
/// {"parameters": [{"name": "Forward", "type": "float", "default": 0}, {"name": "Fire",
/// "type": "trigger"}, ...], "layers": [{"name": "Base Layer", "ikPass": true}]}.
/// Its clips, states and transitions belong to the windowed client's animation player.
struct AnimatorController {
    struct Parameter {
        std::string name;
        AnimatorParameterType type = AnimatorParameterType::Float;
        float defaultFloat = 0.0f;
        int defaultInt = 0;
        bool defaultBool = false;
    };
    struct Layer {
        std::string name;
        bool ikPass = false;
    };

    std::string name;
    std::vector<Parameter> parameters;
    std::vector<Layer> layers;

    /// Reads the description; false with a reason (naming the JSON path) when it is malformed.
    bool Load(const nlohmann::json& j, std::string& error);
};

}  // namespace quillet
