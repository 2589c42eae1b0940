// The front-end scenes "SplashScreen" (build index 0), "MainMenu" (1) and
// "LevelSelection" (2), the start-up dialog scene "Consent" (not in the build
// list; it passes straight on to the splash) and what their controllers share.
#pragma once

namespace game {

// Session start: a new save record, the save file loaded, the roster synced
// with the catalogue, `GameManager.Initialized` set. The second form runs it
// only while the session is not initialised yet.
void InitializeFrontEndSession();
void InitializeFrontEndSessionIfNeeded();

// The engine's global audio output (every listener), paused or resumed.
void SetAudioOutputPaused(bool paused);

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
