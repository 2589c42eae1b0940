// The player's sound mix beside the sound switch: music and effects volumes,
// stored as percentages in the settings file and applied to the audio layer.
#pragma once

namespace game {

inline constexpr const char* kMusicVolumeKey = "MusicVolume";
inline constexpr const char* kEffectsVolumeKey = "EffectsVolume";

// 0..100; a key never stored reads as full volume.
int StoredVolume(const char* key);
// Hands the stored mix to the audio layer (scenes call it when they open).
void ApplyStoredVolumes();

}  // namespace game
