#pragma once

#include "engine/Component.h"

namespace quillet {

/// In the match shell: connects to the room service when the scene starts.
class ConnectRealtimeNetworkOnStart : public Component {
public:
    void Start() override;
};

}  // namespace quillet
