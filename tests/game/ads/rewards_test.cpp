/*
 * Checks what a reward code pays out and how an ad leads to it. Most tests put a code in the
 * dispatcher's videoState and call GetReward directly; the hooks installed by the fixture stand in
 * for the save record and the game objects and note what was asked of them. The later tests run
 * the whole path, from ShowAD through the host's answer to the stored action, first with hand-made
 * notices and then with the simulated host's responder. The last ones cover the imitation ad
 * harness and the leaderboard sign-in, which don't use the reward hooks.
 */
#include <gtest/gtest.h>

#include "ads_fixture.h"
#include "engine/core/screen.h"
#include "engine/host/application.h"
#include "engine/host/game_services.h"
#include "game/ads/ad_host_responder.h"
#include "game/ads/leader_board_script.h"
#include "game/ads/qor_test_ads.h"
#include "game/ads/reward_hooks.h"
#include "game/ads/sdk_manager.h"

using engine::GameObject;
using engine::PlayerPrefs::GetInt;
using game::SDKManager;

namespace {

// Fake save record and game objects that the rewards reach through hooks.
class RewardTest : public AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        auto& h = game::GetRewardHooks();
        // The hooks are global and the lambdas below capture this fixture, so the old set is kept
        // and put back in TearDown. Otherwise a later test would call into a destroyed object.
        saved = h;
        h.addGems = [this](int g) {
            // Returning false tells the dispatcher that no gems were added, which also keeps it
            // from saving.
            if (!haveRecord) return false;
            gems += g;
            return true;
        };
        h.saveProgress = [this] { ++saves; };
        h.showClass2 = [this](GameObject* army, GameObject* panel) {
            shownWith = army->name + ":" + panel->name;
        };
        h.addLevelCrash2 = [this](GameObject* bm) { calls.push_back("AddLevelCrash2 on " + bm->name); };
        h.zhiYuan2 = [this](GameObject* gc) { calls.push_back("ZhiYuan2 on " + gc->name); };
        mgr = SDKManager::GetInstance();
    }
    void TearDown() override {
        game::GetRewardHooks() = saved;
        AdsTest::TearDown();
    }
    // Goes straight to the dispatcher, with no scheduler or host in between. Tests read videoState
    // afterwards, because some codes are cleared once paid and others stay.
    void Reward(const std::string& code) {
        mgr->videoState = code;
        mgr->GetReward();
    }
    // "Army" → first child with the lock containers, second child with the class panels.
    GameObject* BuildArmy() {
        GameObject* army = engine::CreateGameObject("Army");
        // Locks must be created before panels: the children are found by index, 0 for the locks
        // and 1 for the panels.
        GameObject* locks = engine::CreateGameObject("Locks", army->transform);
        GameObject* panels = engine::CreateGameObject("Panels", army->transform);
        // Container and panel names differ for the same class ("Cavlary" and "Cavalary", "Tank"
        // and "Tanks"). Both are looked up by name, so the spellings must stay as they are.
        for (const char* c : {"Cavlary", "Tank", "Special"})
            engine::CreateGameObject("lock", engine::CreateGameObject(c, locks->transform)->transform);
        for (const char* p : {"Cavalary", "Tanks", "Special"})
            engine::CreateGameObject(p, panels->transform)->SetActive(false);
        return army;
    }

    game::RewardHooks saved;
    SDKManager* mgr = nullptr;
    // Set to false to act as a game without a save record.
    bool haveRecord = true;
    int gems = 0, saves = 0;
    std::string shownWith;
    std::vector<std::string> calls;
};

TEST_F(RewardTest, GemRewardsAddSaveAndClearTheCode) {
    struct Case {
        const char* code;
        int levelnum;
        int gems;
    };
    // "freegem" pays 100 gems per level, so level 7 gives 700 and level 0 gives nothing but still
    // saves. The other two pay a flat 200 and 100, whatever the level.
    const Case cases[] = {{"freegem", 7, 700}, {"freegem", 0, 0}, {"freegem2", 7, 200}, {"freegem3", 7, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        gems = saves = 0;
        GameObject* addfree = engine::CreateGameObject("addfree");
        mgr->levelnum = c.levelnum;
        Reward(c.code);
        EXPECT_EQ(gems, c.gems);
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(mgr->videoState, "");
        // Only "freegem" hides the "addfree" object; the flat rewards leave it active.
        EXPECT_EQ(addfree->activeSelf(), std::string(c.code) != "freegem");
        engine::Object::Destroy(addfree);
        // The step lets the destroy finish, so the next case doesn't find the old "addfree" by
        // name.
        Step();
    }
}

TEST_F(RewardTest, GemsArePaidWithoutTheResultScreenAndWarnWithoutARecord) {
    // No "addfree" object exists here, and level 3 must still pay 300.
    mgr->levelnum = 3;
    Reward("freegem");
    EXPECT_EQ(gems, 300);
    EXPECT_EQ(saves, 1);
    haveRecord = false;
    Reward("freegem2");
    // Without a record both the total and the save count stay put, and the log names the amount
    // that was lost.
    EXPECT_EQ(gems, 300);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(engine::Debug::Contains("200 gems not added"));
}

TEST_F(RewardTest, DoubleTimesIsSetToThreeAndKeepsItsCode) {
    // The value is set, not multiplied or added: 0, 1, 3 and 7 all end at 3. The code also stays
    // in videoState, unlike the gem codes.
    for (int before : {0, 1, 3, 7}) {
        mgr->doubleTimes = before;
        Reward("doubletimes");
        EXPECT_EQ(mgr->doubleTimes, 3) << before;
        EXPECT_EQ(mgr->videoState, "doubletimes");
    }
}

TEST_F(RewardTest, ClassRewardsUnlockTheirClass) {
    struct Case {
        const char* code;
        const char* container;
    };
    // Pairs each code with the lock container it opens. The code itself is also the panel's name
    // and the key of the stored unlock.
    const Case cases[] = {{"Cavalary", "Cavlary"}, {"Tanks", "Tank"}, {"Special", "Special"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        GameObject* army = BuildArmy();
        shownWith.clear();
        Reward(c.code);
        engine::Transform* locks = army->transform->GetChild(0);
        // Only the matching lock is hidden; the other two must stay active.
        for (const char* other : {"Cavlary", "Tank", "Special"})
            EXPECT_EQ(locks->Find(other)->Find("lock")->gameObject->activeSelf(),
                      std::string(other) != c.container)
                << other;
        EXPECT_EQ(shownWith, std::string("Army:") + c.code);
        EXPECT_EQ(GetInt(c.code), 1);
        EXPECT_EQ(mgr->videoState, "");
        engine::Object::Destroy(army);
        Step();
    }
}

TEST_F(RewardTest, ClassRewardWithoutThePickerStillStoresTheUnlock) {
    // No army object exists yet, so there is no lock or panel to change, but the unlock is stored
    // under its own key and no other.
    Reward("Tanks");
    EXPECT_EQ(GetInt("Tanks"), 1);
    EXPECT_EQ(GetInt("Cavalary"), 0);
    // Without the picker's hook the panel is simply shown.
    game::GetRewardHooks().showClass2 = nullptr;
    GameObject* army = BuildArmy();
    Reward("Special");
    EXPECT_TRUE(army->transform->GetChild(1)->Find("Special")->gameObject->activeSelf());
    EXPECT_FALSE(army->transform->GetChild(1)->Find("Tanks")->gameObject->activeSelf());
}

TEST_F(RewardTest, SceneRewardsFindTheirTargetsByNameOrSkipQuietly) {
    // Neither target exists at first, so no hook runs. Once they do, each reward passes the object
    // found by name to its hook; "jiajinee" then clears its code while "zhiyuan" keeps it.
    Reward("jiajinee");
    Reward("zhiyuan");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(mgr->videoState, "zhiyuan");
    engine::CreateGameObject("BattleManager");
    engine::CreateGameObject("ZUV_GameController");
    Reward("jiajinee");
    EXPECT_EQ(mgr->videoState, "");
    Reward("zhiyuan");
    EXPECT_EQ(mgr->videoState, "zhiyuan");
    EXPECT_EQ(calls, (std::vector<std::string>{"AddLevelCrash2 on BattleManager",
                                               "ZhiYuan2 on ZUV_GameController"}));
}

TEST_F(RewardTest, UnknownCodesDoNothing) {
    GameObject* army = BuildArmy();
    engine::CreateGameObject("addfree");
    engine::CreateGameObject("BattleManager");
    // Codes are compared exactly: a different case or a trailing space is another code. The army,
    // "addfree" and "BattleManager" all exist, so a loose match would leave a trace in the checks
    // below.
    for (const char* code : {"0", "", "FreeGem", "freegem ", "tanks", "video"}) {
        SCOPED_TRACE(code);
        Reward(code);
        EXPECT_EQ(mgr->videoState, code);
    }
    EXPECT_EQ(gems, 0);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(mgr->doubleTimes, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(shownWith.empty());
    EXPECT_TRUE(army->transform->GetChild(0)->Find("Tank")->Find("lock")->gameObject->activeSelf());
    EXPECT_EQ(GetInt("Tanks"), 0);
}

TEST_F(RewardTest, TheDispatcherIsASingleton) {
    EXPECT_EQ(mgr->gameObject->name, "SDKManager1");
    EXPECT_TRUE(mgr->gameObject->persistent());
    EXPECT_EQ(SDKManager::GetInstance(), mgr);
    GameObject* copy = engine::CreateGameObject("Another");
    // The second dispatcher takes its whole GameObject down while being added, with no step
    // needed, and the first one stays the instance.
    copy->AddComponent<SDKManager>();
    EXPECT_FALSE(copy->alive());
    EXPECT_EQ(SDKManager::GetInstance(), mgr);
}

// A rewarded offer end to end: scheduler, bridge, host notice, dispatcher.
TEST_F(RewardTest, RewardedOffersPayOnNoneAtOnceAndOnAChannelWhenTheNoticeArrives) {
    // Makes the action a caller hands to ShowAD. It looks up the dispatcher only when it runs,
    // which may be many frames after the offer was made.
    auto offer = [this](const char* code) {
        return [code] {
            SDKManager::GetInstance()->videoState = code;
            SDKManager::GetInstance()->GetReward();
        };
    };
    game::AdScheduler* none = Spawn(game::Channel::NONE);
    ASSERT_NE(none, nullptr);
    // On the NONE channel there is no ad to wait for, so the action runs inside ShowAD and the
    // gems are there before any step.
    none->ShowAD("video", offer("freegem2"));
    EXPECT_EQ(gems, 200);
    engine::Object::Destroy(none->gameObject);
    // Lets the destroyed scheduler go before the next one is spawned.
    Step();

    // The shipped OPPO data: "video" is a reward video in slot 1.
    game::AdScheduler* oppo = Spawn(game::Channel::OPPO);
    ASSERT_NE(oppo, nullptr);
    oppo->ShowAD("video", offer("freegem2"));
    Step();
    // The second offer replaces the waiting action but sends no second request, hence one host
    // call. The notice then pays freegem3 only: 200 + 100 = 300.
    oppo->ShowAD("video", offer("freegem3"));
    Step(5);
    EXPECT_EQ(gems, 200) << "nothing before the reward";
    EXPECT_EQ(Calls("showWaterFallRewardAd"), 1);
    Notice("onAdComplete", Json3("140", "1"));
    EXPECT_EQ(gems, 300) << "only the newest action";
}

TEST_F(RewardTest, TheSimulatedHostAnswersLikeTheSdk) {
    struct Case {
        engine::AdHostMode mode;
        int gems;
        const char* toast;
    };
    // A failed reward video still pays, after the SDK's failure toast.
    const Case cases[] = {{engine::AdHostMode::Complete, 200, ""},
                          {engine::AdHostMode::Fail, 200, "广告加载失败"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(engine::AdHostModeName(c.mode));
        engine::Engine::Get().Reset();
        // Replaces the fixture's member as well, so the overlay checks below look at the host that
        // is really in use.
        host = std::make_shared<engine::SimulatedAdHost>(c.mode);
        engine::HostBridge::SetHost(host);
        engine::PlayerPrefs::SetInt("Video", 0);
        game::InstallAdHostResponder();
        // With an answer after 3 frames, the ad is still up after Step(2) and done after the 5
        // further frames.
        game::SetAdAnswerFrames(3);
        // Fetched again because the reset above ended the dispatcher that SetUp had obtained. The
        // reward hooks are not part of the engine and stay in place.
        mgr = SDKManager::GetInstance();
        gems = 0;
        game::AdScheduler* s = Spawn(game::Channel::OPPO);
        ASSERT_NE(s, nullptr);
        s->ShowAD("video", [] {
            SDKManager::GetInstance()->videoState = "freegem2";
            SDKManager::GetInstance()->GetReward();
        });
        Step(2);
        EXPECT_TRUE(host->overlay().showingAd);
        EXPECT_EQ(gems, 0);
        Step(5);
        EXPECT_EQ(gems, c.gems);
        EXPECT_EQ(host->overlay().toast, c.toast);
        EXPECT_EQ(GetInt("Video"), 0);
        // A pausing native interstitial closes (or fails) with type "120" and resumes the game.
        bool closed = false;
        s->ShowAD("ins", [&] { closed = true; });
        Step(3);
        // Showing the ad has stopped game time. The answer still arrives within the next steps, so
        // its delay can't depend on scaled time.
        EXPECT_EQ(engine::Time::timeScale(), 0.0f);
        Step(5);
        EXPECT_TRUE(closed);
        EXPECT_EQ(engine::Time::timeScale(), 1.0f);
        EXPECT_FALSE(host->overlay().showingAd);
    }
    // Leaves a delay of 30 frames for the tests that follow instead of the 3 used here.
    game::SetAdAnswerFrames(30);
}

class HarnessTest : public AdsTest {};

TEST_F(HarnessTest, ClosingTheImitationInterstitialResumesAPausedGame) {
    game::AdScheduler* s = Spawn(game::Channel::OPPO);
    ASSERT_NE(s, nullptr);
    game::QORShowAD ins = Placement("ins", game::ShowAdType::showNativeTemplate, 4);
    ins.isPause = true;
    // Replaces the shipped placements with a single pausing one in slot 4, so the test doesn't
    // depend on the content data.
    SetPlacements(s, {ins});
    GameObject* root = engine::Instantiate(engine::Resources::LoadPrefab("Ad/QORTestAds"));
    ASSERT_NE(root, nullptr);
    Step();
    auto* harness = root->GetComponent<game::QORTestAds>();
    ASSERT_NE(harness, nullptr);
    ASSERT_TRUE(root->alive());

    bool closed = false;
    s->ShowAD("ins", [&] { closed = true; });
    Step(2);
    // The game must really be paused first, or the resume check at the end would prove nothing.
    ASSERT_EQ(engine::Time::timeScale(), 0.0f);
    harness->ShowNativeInterstitial(4);
    EXPECT_TRUE(harness->nativeInterstitial.get()->activeSelf());
    // Closing runs the waiting action and restores the time scale within the call itself; no step
    // follows before the checks.
    harness->CloseNativeInterstitial();
    EXPECT_FALSE(harness->nativeInterstitial.get()->activeSelf());
    EXPECT_TRUE(closed);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
}

TEST_F(HarnessTest, ImitationAdsAreDrawnThroughTheUiModel) {
    engine::Screen::width() = 1920;
    engine::Screen::height() = 1080;
    GameObject* root = engine::Instantiate(engine::Resources::LoadPrefab("Ad/QORTestAds"));
    ASSERT_NE(root, nullptr);
    Step();
    auto* harness = root->GetComponent<game::QORTestAds>();
    ASSERT_NE(harness, nullptr);
    // Reads the UI dump, not the object, so it tells what the UI model reports. A name that isn't
    // in the dump counts as hidden.
    auto visible = [](const std::string& name) {
        for (auto& e : engine::UI::Dump())
            if (e.name == name) return e.active;
        return false;
    };
    EXPECT_FALSE(visible("NativeBanner"));
    harness->ShowNativeBanner();
    harness->ShowNativePatch();
    EXPECT_TRUE(visible("NativeBanner"));
    EXPECT_TRUE(visible("NativePatch"));
    auto* rt = harness->nativeBanner.get()->GetComponent<engine::RectTransform>();
    EXPECT_EQ(rt->sizeDelta().x, 1000.0f);
    EXPECT_EQ(rt->sizeDelta().y, 150.0f);
    const std::string& sprite = harness->nativeBanner.get()->GetComponent<engine::Image>()->spriteName;
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // sprite name may vary.
    EXPECT_EQ(sprite.rfind("Ad/Test/ad", 0), 0u) << sprite;
    // The test controls work through clicks.
    EXPECT_TRUE(engine::UI::Click("CloseNativeBanner"));
    EXPECT_FALSE(visible("NativeBanner"));
    harness->CloseNativePatch();
    EXPECT_FALSE(visible("NativePatch"));
    harness->PlayVideo();
    EXPECT_TRUE(engine::Debug::Contains("QORTestAds.PlayVideo"));

    // A second harness removes itself.
    engine::Ref<GameObject> copy = engine::Instantiate(engine::Resources::LoadPrefab("Ad/QORTestAds"));
    // A Ref turns false once its object is destroyed, so it can be tested after the step, where a
    // raw pointer could not. The first harness must survive.
    ASSERT_TRUE(copy);
    Step();
    EXPECT_FALSE(copy);
    EXPECT_TRUE(root->alive());
    // The teardown of AdsTest doesn't touch the screen size, so it is put back here.
    engine::Screen::width() = 1280;
    engine::Screen::height() = 720;
}

class LeaderBoardTest : public AdsTest {};

TEST_F(LeaderBoardTest, SignsInTwoSecondsAfterStartWhenOnlineAndReportsTheScore) {
    for (bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        engine::Engine::Get().Reset();
        // Set after the reset and before the component exists, so the whole wait runs in the
        // chosen state.
        engine::Application::SetOnline(online);
        GameObject* g = engine::CreateGameObject("Leaderboard");
        auto* lb = g->AddComponent<game::LeaderBoardScript>();
        lb->leaderboard = "board_1";
        // 1.9 s becomes 122 frames, or 1.906 s, just short of the sign-in. The 0.3 s below adds 19
        // frames and brings the total to about 2.203 s.
        Advance(1.9f);
        EXPECT_TRUE(engine::GameServices::Calls().empty());
        Advance(0.3f);
        lb->OnAddScoreToLeaderBorad();
        Step();
        if (!online) {
            // Offline, neither the sign-in nor the score report reaches the service, even though
            // the score method was called.
            EXPECT_TRUE(engine::GameServices::Calls().empty());
            continue;
        }
        EXPECT_EQ(engine::GameServices::Calls(),
                  (std::vector<std::string>{"Authenticate", "ReportScore 100 board_1"}));
        EXPECT_TRUE(engine::Debug::Contains("Login Sucess"));
        EXPECT_TRUE(engine::Debug::Contains("Update Score Success"));
    }
    // The loop ends online, so the state is switched back for later tests.
    engine::Application::SetOnline(false);
}

}  // namespace
