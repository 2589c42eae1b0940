/*
 * Puts shared game state back to front-end values when the menu scene starts, then answers its
 * buttons by loading scenes, opening links or changing the save record. Start runs the session
 * set-up before it reads the saved settings, and the progress reset ends in that same settings
 * step. PlayBtn loads its scene directly, while SandboxMode and EpicSelection share one coroutine
 * that feeds the loading bar.
 */
#include "game/session/zuv_main_menu.h"

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/host/game_services.h"
#include "engine/storage/paths.h"
#include "engine/storage/settings.h"
#include "engine/ui/ui.h"
#include "game/ads/ad_scheduler.h"
#include "game/ads/tiao_kuan.h"
#include "game/session/active_deactive_objects.h"
#include "game/session/front_end_session.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"
#include "game/session/save_data.h"

namespace game {

void ZUV_MainMenu::Start() {
    // A video that was under way when the player left a scene is over now.
    engine::PlayerPrefs::SetInt("Video", 0);
    RequestAd("flo");
    if (AdScheduler* s = AdScheduler::Instance()) s->SetShowBannerAble(true);
    if (auto* bar = FillBar.get()) bar->SetValue(0);
    // The time scale is shared beyond this object and HideBanner leaves it at 0.001, so the menu
    // sets normal speed itself.
    engine::Time::timeScale() = 1;
    SetAudioOutputPaused(false);
    InitializeFrontEndSessionIfNeeded();
    GameManager& gm = GameManager::Instance();
    // SandboxMode raises this flag on the shared GameManager; clearing it at each menu start keeps
    // it from carrying over into a game begun with PlayBtn.
    gm.Sandbox = false;
    gm.CurrentPlayer = 1;
    ApplySavedSettings();
    if (auto* g = HelpScreen.get()) g->SetActive(false);
    if (auto* g = ExitDialogue.get()) g->SetActive(false);
}

void ZUV_MainMenu::ApplySavedSettings() {
    const SaveData& save = SaveData::Current();
    if (auto* gs = GraphicsSettings.get())
        gs->value(save.qualitysetting);
    else
        engine::Debug::LogWarning("ZUV_MainMenu: no GraphicsSettings assigned in the inspector !");
    // Each branch sets the audio output and both buttons, so the result doesn't depend on what was
    // showing before. That matters when ResetSaveData calls this on a menu already in use.
    if (save.Sound) {
        StartListener();
        ActiveOtherSoundButton(SoundOn.get());
        DeActiveOtherSoundButton(SoundOf.get());
    } else {
        StopListener();
        DeActiveOtherSoundButton(SoundOn.get());
        ActiveOtherSoundButton(SoundOf.get());
    }
}

void ZUV_MainMenu::PlayBtn() {
    RequestAd("nat");
    engine::SceneManager::LoadScene(ToString(NextScene));
}

void ZUV_MainMenu::SandboxMode() {
    RequestAd("nat");
    if (auto* g = LoadingScreen.get()) g->SetActive(true);
    engine::StartCoroutine(this, LoadingRoutine(ToString(Scenes::GamePlay)));
    GameManager::Instance().Sandbox = true;
}

void ZUV_MainMenu::EpicSelection() {
    RequestAd("nat");
    if (auto* g = LoadingScreen.get()) g->SetActive(true);
    engine::StartCoroutine(this, LoadingRoutine(ToString(Scenes::PlayerSelection)));
}

// The scene name is taken by value: it lives in the coroutine's frame, while a reference to the
// caller's temporary would dangle after the first suspension.
engine::Coroutine ZUV_MainMenu::LoadingRoutine(std::string scene) {
    // The wait comes before the load is started, so with LoadingSequence set the bar stays where
    // it was for three seconds.
    if (LoadingSequence) co_await engine::WaitForSeconds(3.0f);
    async = engine::SceneManager::LoadSceneAsync(scene);
    // The new scene replaces the menu, which ends this routine with it.
    while (async && !async->isDone) {
        if (auto* bar = FillBar.get()) bar->SetValue(async->progress);
        co_await engine::NextFrame();
    }
}

void ZUV_MainMenu::ShowRateUs() {
    engine::RateApp::RequestReview();
}

void ZUV_MainMenu::Facebook() {
    OpenBuildLink(FacebookUrl, "the studio's Facebook page");
}

void ZUV_MainMenu::Youtube() {
    OpenBuildLink(YoutubeUrl, "the studio's YouTube page");
}

void ZUV_MainMenu::SoundOff(bool sound) {
    SaveData::Current().Sound = sound;
    StopListener();
    ZUV_SaveLoad::SaveProgress();
}

void ZUV_MainMenu::ActiveOtherSoundButton(engine::GameObject* button) {
    if (button) button->SetActive(true);
}

void ZUV_MainMenu::DeActiveOtherSoundButton(engine::GameObject* button) {
    if (button) button->SetActive(false);
}

void ZUV_MainMenu::StartListener() {
    SetAudioOutputPaused(false);
}

void ZUV_MainMenu::StopListener() {
    SetAudioOutputPaused(true);
}

void ZUV_MainMenu::ShowBanner() {
    engine::Time::timeScale() = 1;
}

void ZUV_MainMenu::HideBanner() {
    engine::Time::timeScale() = 0.001f;
}

void ZUV_MainMenu::ResetSaveData() {
    // Empties the shared pointer; until the new record is made below, nothing may read the save
    // through it.
    SaveData::Instance().reset();
    ZUV_SaveLoad::DeleteProgress();
    SaveData::Instance() = std::make_shared<SaveData>();
    const std::string path = ZUV_SaveLoad::GetSavePath();
    if (engine::Storage::FileExists(path)) {
        // Loading now would bring the old progress back: write the new game
        // over the file instead.
        engine::Debug::LogError("ResetSaveData: the old save file " + path +
                                " could not be deleted; the new game is written over it");
        ZUV_SaveLoad::SaveProgress();
    } else {
        ZUV_SaveLoad::LoadProgress();
    }
    GameMeta::InitializeMetaList();
    // The screen shows the new record's settings, not the old ones.
    ApplySavedSettings();
}

}  // namespace game
