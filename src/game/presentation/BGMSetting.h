#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// Starts the map's own music when the map scene starts.
class BGMSetting : public Component {
public:
    int musicID = 0;

    static void Describe(Fields<BGMSetting>& f) { f.add("musicID", &BGMSetting::musicID); }

    void Start() override;
};

}  // namespace quillet
