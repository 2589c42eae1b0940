// The engine modules and battle registrations that battle-level tests need,
// installed once per test process.
#pragma once

#include "engine/audio/audio.h"
#include "engine/core/renderer.h"
#include "engine/core/scene.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/services/services.h"
#include "engine/ui/ui.h"
#include "game/battle/register_battle.h"
#include "game/session/game_constants.h"

namespace test_support {

inline void InstallBattleModules() {
    static bool once = [] {
        engine::InstallPhysics();
        engine::InstallNavigation();
        engine::InstallServices();
        engine::InstallAudio();
        engine::InstallUI();
        engine::SceneManager::Install();
        engine::RegisterRendererComponents();
        game::RegisterGameWithEngine();
        game::RegisterBattle();
        return true;
    }();
    (void)once;
}

}  // namespace test_support
