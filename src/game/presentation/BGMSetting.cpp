/*
 * Hands the scene's musicID to the sound manager once, if there is one.
 */
#include "game/presentation/BGMSetting.h"

#include "engine/Machine.h"
#include "game/presentation/SoundManager.h"

namespace quillet {

void BGMSetting::Start() {
    if (auto* sound = SoundManager::Instance(machine())) sound->PlayBGMforMaps(musicID);
}

}  // namespace quillet
