/*
 * Reads the stored volume percentages and hands them to the audio layer as factors from 0 to 1.
 */
#include "game/session/sound_mix.h"

#include <algorithm>

#include "engine/audio/audio.h"
#include "engine/storage/settings.h"

namespace game {

int StoredVolume(const char* key) {
    if (!engine::PlayerPrefs::HasKey(key)) return 100;
    // A stored 250 reads as 100, a stored -5 as 0.
    return std::clamp(engine::PlayerPrefs::GetInt(key), 0, 100);
}

void ApplyStoredVolumes() {
    engine::AudioListener::musicVolume() = static_cast<float>(StoredVolume(kMusicVolumeKey)) / 100.0f;
    engine::AudioListener::effectsVolume() = static_cast<float>(StoredVolume(kEffectsVolumeKey)) / 100.0f;
}

}  // namespace game
