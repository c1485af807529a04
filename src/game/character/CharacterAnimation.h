#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"

namespace quillet {

/// PLACEHOLDER until the animation issue drives the character's animators. It keeps what it is
/// asked (triggers, mech and rag-doll modes) so that the state machine and health can be checked.
class CharacterAnimation : public Component {
public:
    /// Triggers set since creation, in order.
    std::vector<std::string> setTriggers;
    std::vector<std::string> resetTriggers;
    bool mechMode = false;
    bool ragdollMode = false;

    void SetTrigger(const std::string& id) { setTriggers.push_back(id); }
    void ResetTrigger(const std::string& id) { resetTriggers.push_back(id); }
    void SetMechMode(bool isOn) { mechMode = isOn; }
    void SetRagdollMode(bool isOn) { ragdollMode = isOn; }
    int TriggerCount(const std::string& id) const;
};

}  // namespace quillet
