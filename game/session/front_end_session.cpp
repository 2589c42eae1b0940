/*
 * Starts the session and switches the audio pause flag; the order of the start matters, because
 * the roster sync fills and saves the current save record, which has to be created and loaded
 * first.
 */
#include "game/session/front_end_session.h"

#include <memory>

#include "engine/audio/audio.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"
#include "game/session/save_data.h"

namespace game {

void InitializeFrontEndSession() {
    SaveData::Instance() = std::make_shared<SaveData>();
    ZUV_SaveLoad::LoadProgress();
    GameMeta::InitializeMetaList();
    GameManager::Instance().Initialized = true;
}

void InitializeFrontEndSessionIfNeeded() {
    if (!GameManager::Instance().Initialized) InitializeFrontEndSession();
}

void SetAudioOutputPaused(bool paused) {
    engine::AudioListener::pause() = paused;
}

}  // namespace game
