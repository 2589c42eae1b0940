/*
 * Start, Yes and No all end in one helper that hides the dialog and loads the scene named by
 * SplashScreen.
 */
#include "game/ads/consent_script.h"

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/storage/settings.h"

namespace game {

void ConsentScript::HideDialogAndGoOn() {
    if (engine::GameObject* d = dialog.get()) d->SetActive(false);
    engine::SceneManager::LoadScene(SplashScreen);
}

void ConsentScript::Start() {
    engine::Debug::Log("tiaoguo");
    // Replaces any earlier reference; without children it is null and the helper skips hiding.
    dialog = transform()->childCount() > 0 ? transform()->GetChild(0)->gameObject : nullptr;
    HideDialogAndGoOn();
}

void ConsentScript::Yes() {
    engine::PlayerPrefs::SetInt("IsFirsttime", 1);
    HideDialogAndGoOn();
}

void ConsentScript::No() {
    HideDialogAndGoOn();
}

}  // namespace game
