// The main menu's settings: sound, quality, post effects, the progress reset,
// the upgrade panel switch and the links of the build.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "engine/core/render_registry.h"
#include "engine/host/game_services.h"
#include "engine/storage/settings.h"
#include "frontend_fixture.h"
#include "game/ads/tiao_kuan.h"
#include "game/battle/npc_manager.h"
#include "game/session/zuv_main_menu.h"

namespace frontend_test {
namespace {

using game::SaveData;

// Nothing can be heard: the output is paused or every listener is off.
bool Silent() {
    return engine::AudioListener::pause() || !engine::AudioListener::AnyListening();
}

game::ZUV_MainMenu* Menu() {
    return engine::GameObject::FindIncludingInactive("MainMenu")->GetComponent<game::ZUV_MainMenu>();
}

void OpenSettings() {
    ASSERT_TRUE(engine::UI::Click("SettingsBtn"));
}

TEST_F(FrontEndTest, SoundOffIsSavedAndEveryLaterSceneOpensSilentUntilItIsSwitchedOn) {
    Open("MainMenu");
    OpenSettings();
    EXPECT_TRUE(Shown("SoundOn"));
    EXPECT_FALSE(Shown("SoundOf"));
    ASSERT_TRUE(Tap("SoundOn"));
    EXPECT_FALSE(SaveData::Current().Sound);
    EXPECT_FALSE(ReloadSave().Sound);
    EXPECT_TRUE(engine::AudioListener::pause());
    EXPECT_FALSE(Shown("SoundOn"));
    EXPECT_TRUE(Shown("SoundOf"));

    for (const char* scene : {"LevelSelection", "SplashScreen", "PlayerSelection", "MainMenu"}) {
        Open(scene);
        EXPECT_TRUE(Silent()) << scene;
    }
    // The menu that opens silent shows the switch in its off state.
    OpenSettings();
    EXPECT_TRUE(Shown("SoundOf"));
    ASSERT_TRUE(Tap("SoundOf"));
    EXPECT_TRUE(SaveData::Current().Sound);
    EXPECT_TRUE(ReloadSave().Sound);
    EXPECT_FALSE(Silent());
    EXPECT_TRUE(Shown("SoundOn"));
    Open("LevelSelection");
    EXPECT_FALSE(Silent());
}

TEST_F(FrontEndTest, QualityAndPostEffectsAreSavedFromTheSettingsPanel) {
    StartSession(1, 0);
    SaveData::Current().qualitysetting = 0;
    SaveData::Current().Postprocessing = false;
    Open("MainMenu");
    // The menu applies the saved step when it opens.
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 0);
    OpenSettings();
    auto* slider = Find("QualitySlider")->GetComponent<engine::Slider>();
    auto* toggle = Find("PostEffectToggle")->GetComponent<engine::Toggle>();
    EXPECT_EQ(slider->value(), 0.0f);
    EXPECT_FALSE(toggle->isOn());
    slider->SetValue(2);
    EXPECT_EQ(ReloadSave().qualitysetting, 2);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 4);
    ASSERT_TRUE(Tap("PostEffectToggle"));
    EXPECT_TRUE(SaveData::Current().Postprocessing);

    // The next menu opens with the saved values in its controls.
    Open("MainMenu");
    OpenSettings();
    EXPECT_EQ(Find("QualitySlider")->GetComponent<engine::Slider>()->value(), 2.0f);
    EXPECT_TRUE(Find("PostEffectToggle")->GetComponent<engine::Toggle>()->isOn());
}

TEST_F(FrontEndTest, HealthBarsAreOffByDefaultAndTheToggleIsStored) {
    StartSession(1, 0);
    Open("MainMenu");
    OpenSettings();
    EXPECT_FALSE(Find("HealthBarToggle")->GetComponent<engine::Toggle>()->isOn());
    ASSERT_TRUE(Tap("HealthBarToggle"));
    engine::PlayerPrefs::Reload();  // what the file holds, not the memory
    EXPECT_EQ(engine::PlayerPrefs::GetInt(engine::kHealthBarsKey), 1);
    Open("MainMenu");
    OpenSettings();
    EXPECT_TRUE(Find("HealthBarToggle")->GetComponent<engine::Toggle>()->isOn());
    ASSERT_TRUE(Tap("HealthBarToggle"));
    engine::PlayerPrefs::Reload();
    EXPECT_EQ(engine::PlayerPrefs::GetInt(engine::kHealthBarsKey, 7), 0);
}

TEST_F(FrontEndTest, MusicAndEffectsVolumesAreStoredAndMixedApart) {
    StartSession(1, 0);
    Open("MainMenu");
    OpenSettings();
    auto* music = Find("MusicVolume")->GetComponent<engine::Slider>();
    auto* effects = Find("EffectsVolume")->GetComponent<engine::Slider>();
    // Never stored: full volume.
    EXPECT_EQ(music->value(), 100.0f);
    EXPECT_EQ(effects->value(), 100.0f);
    music->SetValue(40);
    effects->SetValue(75);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("MusicVolume"), 40);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("EffectsVolume"), 75);

    // A looping source is music, a one-shot an effect.
    engine::Audio::ClearPlays();
    engine::GameObject* g = engine::CreateGameObject("Speaker");
    auto* src = g->AddComponent<engine::AudioSource>();
    src->playOnAwake = false;
    src->clip = engine::AudioClips::Get("bg_battle");
    src->loop = true;
    src->Play();
    src->PlayOneShot(engine::AudioClips::Get("button_click"));
    ASSERT_EQ(engine::Audio::Plays().size(), 2u);
    EXPECT_FLOAT_EQ(engine::Audio::Plays()[0].volume, 0.4f);
    EXPECT_FLOAT_EQ(engine::Audio::Plays()[1].volume, 0.75f);

    // The next menu shows the stored mix.
    Open("MainMenu");
    OpenSettings();
    EXPECT_EQ(Find("MusicVolume")->GetComponent<engine::Slider>()->value(), 40.0f);
    EXPECT_EQ(Find("EffectsVolume")->GetComponent<engine::Slider>()->value(), 75.0f);
    engine::AudioListener::musicVolume() = engine::AudioListener::effectsVolume() = 1;
}

TEST_F(FrontEndTest, ResetWithAFilePresentLeavesANewGameFileWithCompleteUnitLists) {
    StartSession(7, 900);
    SaveData::Current().CharacterIDs[0].UpgradeID = 3;
    SaveData::Current().EpicCharacters[0].Unlock = true;
    SaveData::Current().Sound = false;
    game::ZUV_SaveLoad::SaveProgress();
    Open("MainMenu");
    EXPECT_TRUE(Silent());
    OpenSettings();
    ASSERT_TRUE(Tap("ResetBtn"));
    ASSERT_TRUE(Tap("YesBtn"));

    const SaveData& now = SaveData::Current();
    EXPECT_EQ(now.Level, 1);
    EXPECT_EQ(now.Gems, 0);
    ASSERT_EQ(now.CharacterIDs.size(), RegularRows());
    EXPECT_EQ(now.CharacterIDs[0].UpgradeID, 0);
    ASSERT_EQ(now.EpicCharacters.size(), EpicRows());
    EXPECT_FALSE(now.EpicCharacters[0].Unlock);
    engine::Debug::ClearLog();
    SaveData file = ReloadSave();
    EXPECT_FALSE(engine::Debug::Contains("Save file modification detected"));
    EXPECT_EQ(file.Level, 1);
    EXPECT_EQ(file.Gems, 0);
    EXPECT_EQ(file.CharacterIDs.size(), RegularRows());
    EXPECT_EQ(file.EpicCharacters.size(), EpicRows());
    // The new game has sound on, and the menu follows it.
    EXPECT_FALSE(Silent());
    EXPECT_TRUE(Shown("SoundOn"));
    EXPECT_FALSE(Shown("ResetConfirm"));
}

// Makes the save file impossible to remove (and to replace) while it lives.
class LockedFile {
public:
    explicit LockedFile(const std::string& path, const std::string& dir) : path_(path), dir_(dir) {
        int fd = ::open(path.c_str(), O_RDONLY);
        if (fd >= 0) {
            int flags = 0;
            if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            ::close(fd);
        }
        // Without the right to set the flag, a read-only folder does it.
        if (!immutable_ && ::geteuid() != 0) readOnlyDir_ = ::chmod(dir.c_str(), 0555) == 0;
    }
    ~LockedFile() {
        if (immutable_) {
            int fd = ::open(path_.c_str(), O_RDONLY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) ::close(fd);
        }
        if (readOnlyDir_) ::chmod(dir_.c_str(), 0755);
    }
    bool locked() const { return immutable_ || readOnlyDir_; }

private:
    std::string path_, dir_;
    bool immutable_ = false;
    bool readOnlyDir_ = false;
};

TEST_F(FrontEndTest, ResetNeverBringsTheOldProgressBackWhenTheFileCannotBeDeleted) {
    StartSession(7, 900);
    Open("MainMenu");
    {
        LockedFile lock(SavePath(), dir.string());
        if (!lock.locked()) GTEST_SKIP() << "cannot make a file undeletable here";
        Menu()->ResetSaveData();
        EXPECT_TRUE(engine::Debug::Contains("could not be deleted; the new game is written over it"));
        // Loading the old file would have brought level 7 and the gems back.
        EXPECT_EQ(SaveData::Current().Level, 1);
        EXPECT_EQ(SaveData::Current().Gems, 0);
        EXPECT_EQ(SaveData::Current().CharacterIDs.size(), RegularRows());
        EXPECT_EQ(SaveData::Current().EpicCharacters.size(), EpicRows());
    }
    // Once the file can be replaced again, the next save writes the new game.
    game::ZUV_SaveLoad::SaveProgress();
    SaveData file = ReloadSave();
    EXPECT_EQ(file.Level, 1);
    EXPECT_EQ(file.Gems, 0);
}

TEST_F(FrontEndTest, TheUpgradeButtonSwitchesToTheUpgradePanelWithItsAd) {
    SpawnScheduler();
    Open("MainMenu");
    ASSERT_TRUE(Tap("UpgradeBtn"));
    EXPECT_EQ(AdRequests("nat"), 1);
    EXPECT_TRUE(Shown("Upgrade"));
    EXPECT_FALSE(Shown("MainPanel"));
    // The settings panel switches without that ad (its own "nat" is the setting ad).
    Open("MainMenu");
    engine::Debug::ClearLog();
    OpenSettings();
    EXPECT_TRUE(Shown("Settings"));
    EXPECT_FALSE(Shown("MainPanel"));
    EXPECT_EQ(AdRequests("nat"), 1);
    ASSERT_TRUE(Tap("SettingsBackBtn"));
    EXPECT_TRUE(Shown("MainPanel"));
}

TEST_F(FrontEndTest, LinksOfTheBuildOpenThroughTheSafeOpener) {
    const game::ConsentLinks links = game::LoadConsentLinks();
    ASSERT_FALSE(links.Facebook.empty());
    ASSERT_FALSE(links.Youtube.empty());
    Open("MainMenu");
    ASSERT_TRUE(Tap("FacebookBtn"));
    ASSERT_TRUE(Tap("YoutubeBtn"));
    const auto& opened = engine::Application::OpenedUrls();
    ASSERT_GE(opened.size(), 2u);
    EXPECT_EQ(opened[opened.size() - 2], links.Facebook);
    EXPECT_EQ(opened.back(), links.Youtube);

    // A link that is no web address is refused, never handed to the system.
    const size_t before = opened.size();
    Menu()->FacebookUrl = "file:///etc/passwd";
    Menu()->Facebook();
    Menu()->YoutubeUrl = "";
    Menu()->Youtube();
    EXPECT_EQ(engine::Application::OpenedUrls().size(), before);
}

TEST_F(FrontEndTest, RateUsBannerAndExitControls) {
    Open("MainMenu");
    const int reviews = engine::RateApp::RequestCount();
    ASSERT_TRUE(Tap("RateUsBtn"));
    EXPECT_EQ(engine::RateApp::RequestCount(), reviews + 1);
    Menu()->HideBanner();
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.001f);
    Menu()->ShowBanner();
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);

    ASSERT_TRUE(Tap("ExitBtn"));
    EXPECT_TRUE(Shown("ExitDialogue"));
    ASSERT_TRUE(Tap("NoBtn"));
    EXPECT_FALSE(Shown("ExitDialogue"));
    EXPECT_FALSE(engine::Application::quitRequested());
}

TEST_F(FrontEndTest, TheMenuFightRunsWithBothTeams) {
    Open("MainMenu");
    game::NPCManager* m = game::NPCManager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->TeamACount, 4);
    EXPECT_EQ(m->TeamBCount, 4);
    Advance(40);
    EXPECT_LT(m->TeamACount + m->TeamBCount, 8);
    // The menu's fight reports no level result and pays nothing.
    EXPECT_EQ(game::GameManager::Instance().GameStatus, "");
    EXPECT_EQ(SaveData::Current().Gems, 0);
}

}  // namespace
}  // namespace frontend_test
