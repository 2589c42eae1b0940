/*
 * Checks how the scheduler picks, shows, closes and re-requests banners. Each test spawns a
 * scheduler with two banners of different types, changes its state through SetBannerId,
 * SetShowBannerAble, a scene load or passing time, and compares the exact order of calls the
 * recording host received. The two types use different host methods and slots, so a call on the
 * wrong banner shows up in the strings. Where a test clears the record between steps, the next
 * check covers only the latest change.
 */
#include <gtest/gtest.h>

#include "ads_fixture.h"

using game::AdScheduler;
using game::Channel;
using game::QORShowAD;
using game::ShowAdType;

namespace {

class BannerTest : public AdsTest {
protected:
    // Banner 0 a native banner in slot 2, banner 1 a float-icon banner in slot 7.
    AdScheduler* SpawnWithBanners(bool isRefresh = true) {
        AdScheduler* s = Spawn(Channel::OPPO, true,
                               {Placement("banner", ShowAdType::showNativeBanner, 2),
                                Placement("banner_float", ShowAdType::showBanner, 7)});
        // A null scheduler passes through, for the test's own ASSERT_NE to report.
        if (s) s->isRefresh = isRefresh;
        return s;
    }
    // Turns each call into text such as "showWaterFallBannerAd(2)", in call order. The first
    // argument must be an int, since std::get throws for another type; a call without arguments
    // becomes "name()".
    std::vector<std::string> CallsWithSlots() const {
        std::vector<std::string> out;
        for (auto& c : host->Calls())
            out.push_back(c.method + "(" + (c.args.empty() ? "" : std::to_string(std::get<int>(c.args[0]))) +
                          ")");
        return out;
    }
};

TEST_F(BannerTest, SetBannerIdClosesTheOldBannerOnlyWhenItChanges) {
    AdScheduler* s = SpawnWithBanners();
    ASSERT_NE(s, nullptr);
    // Index 0 is already the current one, so this only shows slot 2 and closes nothing.
    s->SetBannerId(0);
    EXPECT_EQ(CallsWithSlots(), std::vector<std::string>{"showWaterFallBannerAd(2)"});
    host->ClearCalls();
    s->SetBannerId(1);
    // The old banner is closed before the new one is requested, each with the method that fits its
    // own type.
    EXPECT_EQ(CallsWithSlots(),
              (std::vector<std::string>{"closeWaterFallBannerAd(2)", "showWaterFallFloatIconAd(7)"}));
    host->ClearCalls();
    s->SetBannerId(0);
    EXPECT_EQ(CallsWithSlots(),
              (std::vector<std::string>{"closeWaterFallFloatIconAd(7)", "showWaterFallBannerAd(2)"}));
    // Only SetBannerId has been called so far, yet the switch reads as on.
    EXPECT_TRUE(s->ShowBannerAble());
    // The two messages give the current index (0) and the requested index (1) of the change from
    // banner 0 to banner 1.
    EXPECT_TRUE(engine::Debug::Contains("qor:::当前banner下标0"));
    EXPECT_TRUE(engine::Debug::Contains("qor:::请求的下标1"));
}

TEST_F(BannerTest, TheSwitchRequestsAndClosesTheCurrentBanner) {
    AdScheduler* s = SpawnWithBanners();
    ASSERT_NE(s, nullptr);
    s->SetShowBannerAble(true);
    s->SetShowBannerAble(false);
    EXPECT_FALSE(s->ShowBannerAble());
    EXPECT_EQ(CallsWithSlots(),
              (std::vector<std::string>{"showWaterFallBannerAd(2)", "closeWaterFallBannerAd(2)"}));
    // The close is a copy: the banner record keeps its own type.
    EXPECT_EQ(s->bannerParam[0]->showAdType, ShowAdType::showNativeBanner);
}

TEST_F(BannerTest, BannerCoolDownAlsoHoldsBackItsClose) {
    AdScheduler* s = SpawnWithBanners();
    ASSERT_NE(s, nullptr);
    // The show starts the cool-down. No frame passes before the switch goes off, so the close
    // falls inside it and never reaches the host.
    s->bannerParam[0]->isCD = true;
    s->bannerParam[0]->CDTime = 10;
    s->SetShowBannerAble(true);
    s->SetShowBannerAble(false);
    EXPECT_EQ(CallsWithSlots(), std::vector<std::string>{"showWaterFallBannerAd(2)"});
}

TEST_F(BannerTest, SceneLoadPicksTheSceneBannerOnlyWithRefreshOn) {
    for (bool refresh : {false, true}) {
        SCOPED_TRACE(refresh ? "isRefresh on" : "isRefresh off");
        engine::Engine::Get().Reset();
        // The reset starts each pass from a new scheduler. The same recorder is handed to the
        // bridge again, so this pass is recorded in `host` too.
        engine::HostBridge::SetHost(host);
        AdScheduler* s = SpawnWithBanners(refresh);
        ASSERT_NE(s, nullptr);
        // Loading Arena skips the MainMenu entry and applies the two others in list order: banner
        // 0 with 15 s, then banner 1 with 45 s.
        s->sceneBanners = {{"MainMenu", 0, 30}, {"Arena", 0, 15}, {"Arena", 1, 45}};
        engine::SceneManager::Register("Arena", [] {});
        engine::SceneManager::Register("Empty", [] {});
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Arena"));
        // With refresh off the entries are ignored altogether: no request, and both the index and
        // the interval stay at 0.
        if (!refresh) {
            EXPECT_TRUE(host->Calls().empty());
            EXPECT_EQ(s->bannerId, 0);
            EXPECT_EQ(s->setBannerIntervalTime, 0.0f);
            continue;
        }
        // Both entries run; the last one wins.
        EXPECT_EQ(CallsWithSlots(),
                  (std::vector<std::string>{"showWaterFallBannerAd(2)", "closeWaterFallBannerAd(2)",
                                            "showWaterFallFloatIconAd(7)"}));
        EXPECT_EQ(s->bannerId, 1);
        EXPECT_EQ(s->setBannerIntervalTime, 45.0f);
        host->ClearCalls();
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Empty"));  // no entry: nothing changes
        EXPECT_TRUE(host->Calls().empty());
        EXPECT_EQ(s->bannerId, 1);
        EXPECT_EQ(s->setBannerIntervalTime, 45.0f);
    }
}

TEST_F(BannerTest, TimerReRequestsTheWantedBannerEveryInterval) {
    AdScheduler* s = SpawnWithBanners();
    ASSERT_NE(s, nullptr);
    s->setBannerIntervalTime = 10;
    s->SetShowBannerAble(true);
    ASSERT_EQ(Calls("showWaterFallBannerAd"), 1);
    // The checks sit half a second off the 10 s marks: one request at 9.5 s, two at 10.5 s and
    // three at 20.5 s. The exact frame of the refresh therefore doesn't matter.
    Advance(9.5f);
    EXPECT_EQ(Calls("showWaterFallBannerAd"), 1);
    Advance(1);
    EXPECT_EQ(Calls("showWaterFallBannerAd"), 2);
    Advance(10);
    EXPECT_EQ(Calls("showWaterFallBannerAd"), 3);
    // Paused time does not count.
    engine::Time::timeScale() = 0;
    Advance(30);
    EXPECT_EQ(Calls("showWaterFallBannerAd"), 3);
    engine::Time::timeScale() = 1;
    s->SetShowBannerAble(false);
    // Drops the close request that switching off has just sent, so the 40 s that follow must stay
    // silent.
    host->ClearCalls();
    Advance(40);
    EXPECT_TRUE(host->Calls().empty()) << "not wanted: not refreshed";
}

TEST_F(BannerTest, NoRefreshTimeMeansNoTimedRefresh) {
    AdScheduler* s = SpawnWithBanners();
    ASSERT_NE(s, nullptr);
    s->SetShowBannerAble(true);  // no scene entry has set a refresh time yet
    // An interval of 0 means the timer is off, not that it fires on each of these 320 frames.
    Advance(5);
    EXPECT_EQ(Calls("showWaterFallBannerAd"), 1);
}

TEST_F(BannerTest, BannerIdsOutsideTheListAreRefused) {
    AdScheduler* s = SpawnWithBanners();
    ASSERT_NE(s, nullptr);
    // The list holds indexes 0 and 1, so 2 is the first one past the end. A refused id leaves the
    // current index alone, sends nothing and logs exactly one message.
    for (int id : {2, -1, 1000}) {
        SCOPED_TRACE(id);
        engine::Debug::ClearLog();
        s->SetBannerId(id);
        EXPECT_TRUE(host->Calls().empty());
        EXPECT_EQ(s->bannerId, 0);
        EXPECT_EQ(engine::Debug::Count("is not in bannerParam"), 1);
    }
    // No banners at all: the switch is stored and nothing is requested.
    AdScheduler* none = s;
    none->bannerParam.clear();
    // A 1 s interval over 3 s lets the timer come due several times while the list is empty, so
    // the timed path is covered as well as the switch.
    none->setBannerIntervalTime = 1;
    none->SetShowBannerAble(true);
    EXPECT_TRUE(none->ShowBannerAble());
    Advance(3);
    EXPECT_TRUE(host->Calls().empty());
}

}  // namespace
