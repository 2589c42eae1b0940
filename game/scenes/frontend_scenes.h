// The front-end scenes "SplashScreen" (build index 0), "MainMenu" (1) and
// "LevelSelection" (2), the start-up dialog scene "Consent" (not in the build
// list; it passes straight on to the splash) and what their controllers share.
#pragma once

#include "game/session/front_end_session.h"

namespace game {

// Builders: lay the scene out into the current one.
void BuildSplashScreenScene();
void BuildMainMenuScene();
void BuildLevelSelectionScene();
void BuildConsentScene();

// Number of level buttons the level selection lays out.
constexpr int kLevelButtonCount = 20;

// Registers the front-end scenes with the scene manager and the component
// types of the front end and of the consent layer ("ZUV_SplashScreen",
// "ZUV_MainMenu", "ZUV_LevelSelection", "QORPrivacyPolicy",
// "QORAgeAppropriate", "QORBtn", "TiaoKuan", "ConsentScript") and the consent
// panel templates. Idempotent.
void RegisterFrontEnd();

}  // namespace game
