/*
 * Drives an AdScheduler frame by frame and checks which ShowAD requests reach a recording host,
 * what is logged and what happens to game time. On channels OPPO and VIVO the host call shows up
 * only after the engine has stepped, so the tests step before they count. Answers travel back
 * through Notice, which runs the action kept for that slot and lets held time go. Engine and time
 * scale are shared state, so tests that loop over cases reset the engine and set the host again
 * before spawning.
 */
#include <gtest/gtest.h>

#include "ads_fixture.h"
#include "engine/core/input.h"

using game::AdScheduler;
using game::Channel;
using game::QORShowAD;
using game::ShowAdType;

namespace {

class SchedulerTest : public AdsTest {};

// On channel NONE, ShowAD runs the action itself before it returns and writes its log line
// afterwards, so the first checks need no frame step.
TEST_F(SchedulerTest, NoneRunsTheActionBeforeReturningThenLogs) {
    AdScheduler* s = Spawn(Channel::NONE);
    ASSERT_NE(s, nullptr);
    // Starting from true means the later check for false can pass only if the action really ran
    // and did not find the line.
    bool ran = false, loggedBefore = true;
    s->ShowAD("video", [&] {
        ran = true;
        loggedBefore = engine::Debug::Contains("广告调用");
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(loggedBefore);
    EXPECT_EQ(engine::Debug::Count("qor:::广告调用 : → video"), 1);
    s->ShowAD("nat", nullptr);
    EXPECT_EQ(engine::Debug::Count("qor:::广告调用 : → nat"), 1);
    Step(3);
    EXPECT_TRUE(host->Calls().empty());
}

TEST_F(SchedulerTest, LogLinesOnlyWhileIsLogIsOn) {
    AdScheduler* s = Spawn(Channel::NONE, /*isLog=*/false);
    ASSERT_NE(s, nullptr);
    int runs = 0;
    s->ShowAD("video", [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(engine::Debug::Count("qor:::"), 0);
}

// An unknown code is reported on each call, not just the first, and its action is dropped. An
// empty code has an error of its own, so the two counts stay at 3 and 1.
TEST_F(SchedulerTest, MissingCodeIsReportedOnEveryCallAndNothingRuns) {
    AdScheduler* s = Spawn(Channel::OPPO);
    ASSERT_NE(s, nullptr);
    SetPlacements(s, {Placement("nat", ShowAdType::showNativeBanner, 2)});
    bool ran = false;
    for (int i = 0; i < 3; ++i) {
        s->ShowAD("nope", [&] { ran = true; });
        Step();
    }
    s->ShowAD("", nullptr);  // no code at all
    Step();
    EXPECT_EQ(engine::Debug::Count("qor:::error!!!!! 未找到对应key的广告"), 3);
    EXPECT_EQ(engine::Debug::Count("qor:::error!!!!! 广告请求丢失"), 1);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(host->Calls().empty());
}

// Such a value must neither fall back to NONE, which would run the action, nor reach the placement
// lookup: no placements are set, so a lookup would have logged the missing-code error.
TEST_F(SchedulerTest, AnUnknownChannelValueDoesNothing) {
    AdScheduler* s = Spawn(static_cast<Channel>(9));
    ASSERT_NE(s, nullptr);
    bool ran = false;
    s->ShowAD("video", [&] { ran = true; });
    Step(2);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(host->Calls().empty());
    EXPECT_FALSE(engine::Debug::Contains("qor:::"));
}

// Which of n calls of one placement reach the host.
std::vector<int> RequestedCalls(AdScheduler* s, int n, const std::function<int()>& count) {
    std::vector<int> out;
    for (int i = 1; i <= n; ++i) {
        int before = count();
        s->ShowAD("nat", nullptr);
        // This frame makes the host call, which ShowAD itself does not. Steps of 1/64 second are
        // exact in binary floating point, so their sum does not drift.
        engine::Engine::Get().Step(1.0f / 64.0f);
        if (count() > before) out.push_back(i);
    }
    return out;
}

// isFirst false drops the very first call, isInterval drops that many calls after each one that
// passes, and stopInterval ends the interval rule once it has been served.
TEST_F(SchedulerTest, FirstCallAndIntervalRulesPickTheRequestedCalls) {
    struct Case {
        const char* name;
        bool isFirst;
        bool isInterval;
        int interval;
        bool stopInterval;
        int calls;
        std::vector<int> requested;
    };
    // With interval 2, call 1 passes, 2 and 3 are skipped, and 4 passes. If the first call is
    // skipped too, it counts as one of the two, so 3 and 6 pass. With stopInterval and interval 1
    // only call 2 is skipped.
    const Case cases[] = {
        {"every call", true, false, 0, false, 4, {1, 2, 3, 4}},
        {"first skipped, no interval", false, false, 0, false, 4, {2, 3, 4}},
        {"interval 2 from the first", true, true, 2, false, 7, {1, 4, 7}},
        {"interval 2, first skipped", false, true, 2, false, 6, {3, 6}},
        {"interval 0, first skipped: for ever", false, true, 0, false, 6, {}},
        {"stopInterval with interval 1", true, true, 1, true, 6, {1, 3, 4, 5, 6}},
        {"interval 1", true, true, 1, false, 6, {1, 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Skip counts must not carry over between cases, and a second scheduler would remove
        // itself while the first exists.
        engine::Engine::Get().Reset();
        engine::HostBridge::SetHost(host);
        host->ClearCalls();
        AdScheduler* s = Spawn(Channel::VIVO);
        ASSERT_NE(s, nullptr);
        QORShowAD r = Placement("nat", ShowAdType::showNativeBanner, 2);
        r.isFirst = c.isFirst;
        r.isInterval = c.isInterval;
        r.interval = c.interval;
        r.stopInterval = c.stopInterval;
        SetPlacements(s, {r});
        EXPECT_EQ(RequestedCalls(s, c.calls, [&] { return Calls("showWaterFallBannerAd"); }), c.requested);
        // The data record itself never changes; the working copy does.
        EXPECT_EQ(s->vivoShowAd[0]->isFirst, c.isFirst);
        EXPECT_EQ(s->vivoShowAd[0]->isInterval, c.isInterval);
    }
}

// The second call is past the first-call rule but falls inside the 10 seconds that the dropped
// first call started.
TEST_F(SchedulerTest, SkippedFirstCallStartsTheCoolDown) {
    AdScheduler* s = Spawn(Channel::OPPO);
    ASSERT_NE(s, nullptr);
    QORShowAD r = Placement("nat", ShowAdType::showNativeBanner, 2);
    r.isFirst = false;
    r.isCD = true;
    r.CDTime = 10;
    SetPlacements(s, {r});
    s->ShowAD("nat", nullptr);
    Step();
    EXPECT_EQ(engine::Debug::Count("qor:::存在时间间隔 ，开启计时"), 1);
    s->ShowAD("nat", nullptr);  // not skipped, but cooling down
    Step();
    EXPECT_EQ(Calls("showWaterFallBannerAd"), 0);
    Advance(10);
    s->ShowAD("nat", nullptr);
    Step();
    EXPECT_EQ(Calls("showWaterFallBannerAd"), 1);
}

// Both runs must refuse the request at 10 seconds: stopCDTime lifts the cool-down only after it
// has run out once, not from the start.
TEST_F(SchedulerTest, CoolDownRefusesWithTheSecondsLeftAndStopCdEndsIt) {
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopCDTime" : "cool-down");
        engine::Engine::Get().Reset();
        engine::HostBridge::SetHost(host);
        AdScheduler* s = Spawn(Channel::OPPO);
        ASSERT_NE(s, nullptr);
        QORShowAD r = Placement("ins", ShowAdType::showNativePatch, 5);
        r.isCD = true;
        r.CDTime = 30;
        r.stopCDTime = stop;
        SetPlacements(s, {r});
        auto request = [&] {
            s->ShowAD("ins", nullptr);
            Step();
        };
        request();  // t = 0: passes, starts the cool-down
        EXPECT_EQ(Calls("showWaterFallPatchAd"), 1);
        // The first request already used one frame, so this makes exactly 10 seconds, and 30 - 10
        // gives the 20 in the log line.
        Advance(10.0f - 1.0f / 64.0f);  // 10 s after the request
        request();
        EXPECT_EQ(Calls("showWaterFallPatchAd"), 1);
        EXPECT_TRUE(engine::Debug::Contains("qor:::存在间隔剩余间隔20秒")) << "seconds left";
        // The refusal did not restart the wait, and a cool-down of 30 is over when exactly 30
        // seconds have passed.
        Advance(20.0f - 1.0f / 64.0f);  // 30 s after the first request
        request();
        EXPECT_EQ(Calls("showWaterFallPatchAd"), 2);
        // A second request straight after: refused again, unless stopCDTime ended the cool-down.
        request();
        // The request at 30 seconds made the count 2. Without stopCDTime it began a new cool-down
        // and the count stays; with it, the next two requests give 3 and 4.
        EXPECT_EQ(Calls("showWaterFallPatchAd"), stop ? 3 : 2);
        request();
        EXPECT_EQ(Calls("showWaterFallPatchAd"), stop ? 4 : 2);
    }
}

// The delay is counted in scaled game time, so it stands still during a pause. Even a delay of 0
// waits for a frame.
TEST_F(SchedulerTest, DelayedRequestsWaitForGameTime) {
    AdScheduler* s = Spawn(Channel::OPPO);
    ASSERT_NE(s, nullptr);
    QORShowAD delayed = Placement("flo", ShowAdType::showIcon, 6);
    delayed.isDealyTime = true;
    delayed.delayTime = 3;
    QORShowAD now = Placement("nat", ShowAdType::showNativeBanner, 2);
    now.isDealyTime = true;  // a delay of 0
    SetPlacements(s, {delayed, now});

    s->ShowAD("nat", nullptr);
    EXPECT_EQ(Calls("showWaterFallBannerAd"), 0) << "never inside ShowAD";
    Step();
    EXPECT_EQ(Calls("showWaterFallBannerAd"), 1);

    engine::Time::timeScale() = 0;
    s->ShowAD("flo", nullptr);
    Advance(10);
    EXPECT_EQ(Calls("showSpecAd"), 0) << "paused time does not count";
    engine::Time::timeScale() = 1;
    Advance(2.9f);
    EXPECT_EQ(Calls("showSpecAd"), 0);
    Advance(0.2f);
    EXPECT_EQ(Calls("showSpecAd"), 1);
}

// A stopped placement leaves adRefreshPool but is not barred: a new call starts the cycle again.
// The final 5 is 3 before the stop, 1 from the new call and 1 from its repeat.
TEST_F(SchedulerTest, RefreshReRequestsUntilARemoveKeyPlacementStopsIt) {
    AdScheduler* s = Spawn(Channel::OPPO);
    ASSERT_NE(s, nullptr);
    QORShowAD flo = Placement("flo", ShowAdType::showIcon, 6);
    flo.isRefresh = true;
    flo.refreshTime = 20;
    QORShowAD pat = Placement("pat", ShowAdType::showNativePatch, 5);
    pat.isRemoveKey = true;
    pat.removeKey = "flo";
    SetPlacements(s, {flo, pat});

    s->ShowAD("flo", nullptr);
    Step();
    EXPECT_EQ(Calls("showSpecAd"), 1);
    Advance(19.5f);
    EXPECT_EQ(Calls("showSpecAd"), 1);
    Advance(1);
    EXPECT_EQ(Calls("showSpecAd"), 2);
    Advance(20);
    EXPECT_EQ(Calls("showSpecAd"), 3);

    s->ShowAD("pat", nullptr);
    Step();
    EXPECT_EQ(Calls("showWaterFallPatchAd"), 1);
    EXPECT_FALSE(s->adRefreshPool.Contains("flo"));
    Advance(60);
    EXPECT_EQ(Calls("showSpecAd"), 3);

    s->ShowAD("flo", nullptr);  // its own call starts it again
    Step();
    Advance(20.5f);
    EXPECT_EQ(Calls("showSpecAd"), 5);
}

TEST_F(SchedulerTest, RefreshedCallsGoThroughTheFullRules) {
    AdScheduler* s = Spawn(Channel::OPPO);
    ASSERT_NE(s, nullptr);
    QORShowAD flo = Placement("flo", ShowAdType::showIcon, 6);
    flo.isRefresh = true;
    flo.refreshTime = 5;
    flo.isInterval = true;
    flo.interval = 1;
    SetPlacements(s, {flo});
    s->ShowAD("flo", nullptr);
    Step();
    // Repeats fall at 5, 10, 15 and 20 seconds. Interval 1 skips those at 5 and 15, so the first
    // call plus 10 and 20 make 3. A skipped repeat must still lead to the next one, or the cycle
    // would end at 5.
    Advance(5 * 4 + 0.5f);  // four re-requests: every second one is skipped
    EXPECT_EQ(Calls("showSpecAd"), 3);
}

class PauseTest : public SchedulerTest {
protected:
    // Both placements hold game time, ins in slot 4 and nat in slot 3, so tests can overlap them.
    // Only ins has a cool-down: repeating it soon is refused, while repeating nat is accepted.
    AdScheduler* SpawnWithPausing(ShowAdType type = ShowAdType::showNativeTemplate) {
        AdScheduler* s = Spawn(Channel::OPPO);
        QORShowAD ins = Placement("ins", type, 4);
        ins.isPause = true;
        ins.isCD = true;
        ins.CDTime = 30;
        QORShowAD nat = Placement("nat", ShowAdType::showNativeInterstitialAd, 3);
        nat.isPause = true;
        SetPlacements(s, {ins, nat});
        return s;
    }
};

TEST_F(PauseTest, PausingAdHoldsTimeUntilItsCloseThenRestoresTheEarlierScale) {
    struct Case {
        const char* notice;
        std::string text;
    };
    const Case closes[] = {{"onAdClose", Json3("120", "4")}, {"onAdFailed", Json3("120", "4")}};
    for (const Case& c : closes) {
        SCOPED_TRACE(c.notice);
        engine::Engine::Get().Reset();
        engine::HostBridge::SetHost(host);
        AdScheduler* s = SpawnWithPausing();
        ASSERT_NE(s, nullptr);
        engine::Time::timeScale() = 0.5f;
        std::vector<std::string> order;
        s->ShowAD("ins", [&] {
            order.push_back("close at scale " + game::FormatSeconds(engine::Time::timeScale()));
        });
        Step();  // the request is made in this frame
        EXPECT_EQ(Calls("showWaterFallInterstitialAd"), 1);
        Step();
        EXPECT_EQ(engine::Time::timeScale(), 0.0f);
        engine::Time::timeScale() = 1;  // someone else unpauses: held again
        Step();
        EXPECT_EQ(engine::Time::timeScale(), 0.0f);
        Notice("onAdClose", Json3("120", "9"));  // another slot changes nothing
        Step();
        EXPECT_EQ(engine::Time::timeScale(), 0.0f);
        Notice(c.notice, c.text);
        // The action sees scale 0, so it runs before time is given back. What returns is the 0.5
        // from before the hold, not the 1 written during it.
        EXPECT_EQ(order, std::vector<std::string>{"close at scale 0"});
        EXPECT_EQ(engine::Time::timeScale(), 0.5f);
        EXPECT_FALSE(s->isPause);
        EXPECT_TRUE(engine::Debug::Contains("qor:::游戏恢复 : timeScale = 0.5"));
        Step();
        EXPECT_EQ(engine::Time::timeScale(), 0.5f);
        Notice(c.notice, c.text);  // a second notice finds nothing pending
        EXPECT_EQ(order.size(), 1u);
    }
}

// Holding time must depend on the request being accepted, since a refused one brings no close
// notice to end the hold.
TEST_F(PauseTest, APausingRequestRefusedByItsCoolDownDoesNotPause) {
    AdScheduler* s = SpawnWithPausing();
    ASSERT_NE(s, nullptr);
    s->ShowAD("ins", nullptr);
    Step(2);
    Notice("onAdClose", Json3("120", "4"));
    Step();
    ASSERT_EQ(engine::Time::timeScale(), 1.0f);
    bool closed = false;
    s->ShowAD("ins", [&] { closed = true; });
    Step(3);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_FALSE(s->isPause);
    EXPECT_EQ(Calls("showWaterFallInterstitialAd"), 1);
    Notice("onAdClose", Json3("120", "4"));
    EXPECT_FALSE(closed) << "a refused request's action is dropped";
}

TEST_F(PauseTest, PauseOnATypeWithoutCloseNoticeIsRefusedButTheAdIsRequested) {
    AdScheduler* s = SpawnWithPausing(ShowAdType::showNativeBanner);
    ASSERT_NE(s, nullptr);
    s->ShowAD("ins", nullptr);
    Step(3);
    EXPECT_EQ(Calls("showWaterFallBannerAd"), 1);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_FALSE(s->isPause);
    EXPECT_EQ(engine::Debug::Count("has no close notice; not pausing"), 1);
}

TEST_F(PauseTest, OverlappingPausingAdsResumeOnlyAfterTheLastCloseAndNeverStayFrozen) {
    AdScheduler* s = SpawnWithPausing();
    ASSERT_NE(s, nullptr);
    s->ShowAD("ins", nullptr);  // slot 4
    Step(2);
    ASSERT_EQ(engine::Time::timeScale(), 0.0f);
    // The scale is already 0 here. If that were remembered as the value to restore, the last close
    // would leave the game frozen.
    s->ShowAD("nat", nullptr);  // slot 3, requested while time is held at 0
    Step(2);
    Notice("onAdClose", Json3("120", "4"));
    Step();
    EXPECT_EQ(engine::Time::timeScale(), 0.0f) << "slot 3 is still up";
    Notice("onAdClose", Json3("120", "3"));
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    Step();
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
}

// Pending actions are kept by slot, so the second request replaces the first one's action instead
// of adding an entry that needs its own close.
TEST_F(PauseTest, ARepeatedRequestOfTheSameSlotNeedsOnlyOneClose) {
    AdScheduler* s = SpawnWithPausing();
    ASSERT_NE(s, nullptr);
    int first = 0, second = 0;
    s->ShowAD("nat", [&] { ++first; });
    Step(2);
    s->ShowAD("nat", [&] { ++second; });
    Step(2);
    Notice("onAdClose", Json3("120", "3"));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
}

TEST_F(PauseTest, AHostThatNeverAnswersDoesNotFreezeTheGame) {
    AdScheduler* s = SpawnWithPausing();
    ASSERT_NE(s, nullptr);
    bool closed = false;
    s->ShowAD("ins", [&] { closed = true; });
    Step(2);
    ASSERT_EQ(engine::Time::timeScale(), 0.0f);
    // At 64 frames a second the hold is still on after 59 seconds and has been lifted after 61, so
    // the limit lies between them.
    Step(64 * 59);  // real time keeps running while the game is held
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    Step(64 * 2);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_TRUE(engine::Debug::Contains("resuming the game"));
    // The late notice still runs the close action and does not pause again.
    Notice("onAdClose", Json3("120", "4"));
    EXPECT_TRUE(closed);
    Step();
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
}

TEST_F(SchedulerTest, BackKeyAsksToQuitOncePerPress) {
    AdScheduler* s = Spawn(Channel::NONE);
    ASSERT_NE(s, nullptr);
    engine::Input::SetKey(engine::KeyCode::Escape, true);
    Step(5);
    EXPECT_EQ(Calls("onQuitGame"), 1);
    // The release needs a frame of its own; otherwise the scheduler would see the two presses as
    // one long one.
    engine::Input::SetKey(engine::KeyCode::Escape, false);
    Step();
    engine::Input::SetKey(engine::KeyCode::Escape, true);
    Step();
    engine::Input::SetKey(engine::KeyCode::Escape, false);
    Step();
    EXPECT_EQ(Calls("onQuitGame"), 2);
}

// While a reward is pending, a second request does not call the host again but does replace the
// stored action. The first notice uses that action up, so a repeated notice runs nothing.
TEST_F(SchedulerTest, TwoVideoRequestsBeforeANoticeCallOnceAndRunOnlyTheSecond) {
    AdScheduler* s = Spawn(Channel::OPPO);
    ASSERT_NE(s, nullptr);
    SetPlacements(s, {Placement("video", ShowAdType::showRewardVideo, 1)});
    std::vector<int> ran;
    s->ShowAD("video", [&] { ran.push_back(1); });
    Step();
    s->ShowAD("video", [&] { ran.push_back(2); });
    Step();
    EXPECT_EQ(Calls("showWaterFallRewardAd"), 1);
    EXPECT_TRUE(ran.empty()) << "no action before its reward";
    Notice("onAdComplete", Json3("140", "1"));
    EXPECT_EQ(ran, std::vector<int>{2});
    Notice("onAdComplete", Json3("140", "1"));
    EXPECT_EQ(ran, std::vector<int>{2});
}

// The slot text must be a whole decimal integer, with a plus sign allowed. A lenient parse such as
// atoi would read "1.0", " 1" and "1 " as slot 1 and run the action.
TEST_F(SchedulerTest, RewardNoticeWithABadSlotTextIsIgnored) {
    AdScheduler* s = Spawn(Channel::OPPO);
    ASSERT_NE(s, nullptr);
    int runs = 0;
    s->rewardCompleteDict[1] = [&] { ++runs; };
    for (const char* p : {"", "1.0", " 1", "1 ", "0x1", "one", "99999999999", "-", "+"}) s->RewardVideo(p);
    EXPECT_EQ(runs, 0);
    s->RewardVideo("+1");
    EXPECT_EQ(runs, 1);
}

// The first scheduler keeps its place as the single instance, and Spawn gives null for the later
// one.
TEST_F(SchedulerTest, SecondSchedulerRemovesItself) {
    AdScheduler* first = Spawn(Channel::NONE);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Spawn(Channel::OPPO), nullptr);
    EXPECT_EQ(AdScheduler::Instance(), first);
    EXPECT_TRUE(first->gameObject->persistent());
    EXPECT_NE(game::QORBridge::instance(), nullptr);
}

}  // namespace
