#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

enum class SpawnPointType : int32_t {
    CHARACTER_SPAWN = 0,
    EXPLOSIVE_BOX_SPAWN = 1,
    MEDICAL_BOX_SPAWN = 2,
    RANDOM_BOX_SPAWN = 3,
};

/// A marker in a map where characters or boxes appear.
class SpawnPoint : public Component {
public:
    SpawnPointType type = SpawnPointType::CHARACTER_SPAWN;
    // "type" names the component in content, so the field goes by "pointType" there.
    static void Describe(Fields<SpawnPoint>& f) { f.add("pointType", &SpawnPoint::type); }
};

}  // namespace quillet
