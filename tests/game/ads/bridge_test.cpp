/*
 * Checks both directions of the ad bridge: operations that become host calls, and host notices
 * that become events. Outgoing calls are read from the recording host; incoming notices go in as
 * JSON text through Notice, and EventLog keeps what the bridge raises, in order. The two
 * directions meet in the stored "Video" flag, which ShowRewardVideo sets and certain notices
 * clear, and which holds back a second video in between. Type and param are compared as strings,
 * and several rules look at only one of the two.
 */
#include <gtest/gtest.h>

#include "ads_fixture.h"

using engine::PlayerPrefs::GetInt;
using game::QORBridge;

namespace {

// Records the bridge's four events in the order they are raised.
struct EventLog {
    std::vector<std::string> seen;
    // The handlers capture this object, so it must stay in place for as long as the bridge can
    // raise events. Attaching twice would record each event twice.
    void Attach(QORBridge* b) {
        b->RewardCompleteCallBack.Add([this](const std::string& p) { seen.push_back("reward:" + p); });
        b->NativeBannerCloseCallBack.Add([this](const std::string& p) { seen.push_back("banner:" + p); });
        b->NativeInterstitialCloseCallBack.Add(
            [this](const std::string& p) { seen.push_back("inter:" + p); });
        b->NativePatchCloseCallBack.Add([this](const std::string& p) { seen.push_back("patch:" + p); });
    }
};

class BridgeTest : public AdsTest {
protected:
    // Builds the bridge straight from its prefab, with no scheduler spawned, so the tests see the
    // bridge's own behaviour. Callers assert that the result is not null.
    QORBridge* MakeBridge() {
        engine::GameObject* g = engine::Instantiate(engine::Resources::LoadPrefab("QORAdBridge"));
        return g ? g->GetComponent<QORBridge>() : nullptr;
    }
};

TEST_F(BridgeTest, SecondBridgeNamesItselfThenGoesAndNoticesReachTheFirst) {
    QORBridge* first = MakeBridge();
    ASSERT_NE(first, nullptr);
    // Host notices are addressed to this name, so a bridge under another name would not receive
    // them.
    EXPECT_EQ(first->gameObject->name, "SDKManager");
    EXPECT_TRUE(first->gameObject->persistent());

    engine::GameObject* second = engine::Instantiate(engine::Resources::LoadPrefab("QORAdBridge"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->name, "SDKManager");  // memory stays until the frame ends
    EXPECT_FALSE(second->alive());
    EXPECT_EQ(QORBridge::instance(), first);

    EventLog log;
    log.Attach(first);
    // Lets the frame end, so that the second bridge is gone before a notice is sent to the name
    // both of them carried.
    Step();
    Notice("onAdComplete", Json3("140", "1"));
    EXPECT_EQ(log.seen, std::vector<std::string>{"reward:1"});
}

TEST_F(BridgeTest, RewardVideoCallsTheHostOnceUntilANoticeEndsIt) {
    struct Case {
        const char* notice;
        std::string text;
    };
    // A complete or failed notice ends the video when its type is "140" or its param is "1";
    // either one is enough. A ready notice ends it on param "1", whatever the type.
    const Case ends[] = {
        {"onAdComplete", Json3("140", "1")}, {"onAdComplete", Json3("140", "7")},  // type alone ends it
        {"onAdComplete", Json3("60", "1")},                                        // slot 1 alone ends it
        {"onAdFailed", Json3("140", "9")},   {"onAdFailed", Json3("120", "1")},
        {"onAdReady", Json3("0", "1")},
    };
    QORBridge* b = MakeBridge();
    ASSERT_NE(b, nullptr);
    int expected = 0;
    for (const Case& c : ends) {
        SCOPED_TRACE(std::string(c.notice) + " " + c.text);
        // The second request finds the flag set and is dropped, so each round adds exactly one
        // host call. That the next round gets through again shows that the notice really released
        // the flag.
        b->ShowRewardVideo(1);
        b->ShowRewardVideo(1);
        ++expected;
        EXPECT_EQ(Calls("showWaterFallRewardAd"), expected);
        EXPECT_EQ(GetInt("Video"), 1);
        Notice(c.notice, c.text);
        EXPECT_EQ(GetInt("Video"), 0);
    }
    // Notices that do not end a video leave it in progress.
    b->ShowRewardVideo(1);
    // None of these meets an ending rule: ready looks only at the param, close does not end a
    // video even for type 140 and slot 1, and the last two have neither type 140 nor param 1.
    for (auto [n, t] :
         {std::pair{"onAdReady", Json3("140", "2")}, std::pair{"onAdClose", Json3("140", "1")},
          std::pair{"onAdComplete", Json3("120", "2")}, std::pair{"onAdFailed", Json3("60", "2")}})
        Notice(n, t);
    EXPECT_EQ(GetInt("Video"), 1);
    b->ShowRewardVideo(1);
    // The six rounds above made six calls and the request before these notices a seventh; this
    // last one adds none.
    EXPECT_EQ(Calls("showWaterFallRewardAd"), expected + 1);
}

TEST_F(BridgeTest, FailedRewardVideoToastsThenPays) {
    QORBridge* b = MakeBridge();
    ASSERT_NE(b, nullptr);
    std::vector<std::string> order;
    // The toasts are counted at the moment the reward is raised, so the text proves the order:
    // "after 1 toast" means that the message came first.
    b->RewardCompleteCallBack.Add([&](const std::string& p) {
        order.push_back("reward:" + p + " after " + std::to_string(Calls("showToast")) + " toast");
    });
    b->ShowRewardVideo(1);
    Notice("onAdFailed", Json3("140", "1"));
    EXPECT_EQ(order, std::vector<std::string>{"reward:1 after 1 toast"});
    ASSERT_EQ(Calls("showToast"), 1);
    // The toast must be the last call the host received, with its text as the first argument.
    EXPECT_EQ(std::get<std::string>(host->Calls().back().args.at(0)), "广告加载失败");
    EXPECT_EQ(host->overlay().toast, "广告加载失败");
    EXPECT_EQ(GetInt("Video"), 0);
}

TEST_F(BridgeTest, NoticesRaiseTheirEvents) {
    struct Case {
        const char* notice;
        std::string text;
        std::vector<std::string> events;
    };
    // Close raises patch and then banner for type 60, and inter for type 120. Complete pays for
    // type 140 or param 1, ready for param 1 alone. Failed raises inter for type 120 and pays as
    // complete does, so 120 with param 1 gives both, inter first. A member of the wrong JSON type
    // voids the whole notice: type "140" would pay by itself, but with param as the number 1
    // nothing is raised.
    const std::vector<Case> cases = {
        {"onAdClose", Json3("60", "3"), {"patch:3", "banner:3"}},
        {"onAdClose", Json3("120", "4"), {"inter:4"}},
        {"onAdClose", Json3("140", "1"), {}},
        {"onAdReady", Json3("60", "2"), {}},
        {"onAdReady", Json3("60", "1"), {"reward:1"}},
        {"onAdComplete", Json3("140", "2"), {"reward:2"}},
        {"onAdComplete", Json3("60", "3"), {}},
        {"onAdFailed", Json3("120", "3"), {"inter:3"}},
        {"onAdFailed", Json3("120", "1"), {"inter:1", "reward:1"}},
        {"onAdFailed", Json3("60", "5"), {}},
        // Exact, case-sensitive comparisons: no trimming, no numbers.
        {"onAdClose", Json3(" 60", "3"), {}},
        {"onAdComplete", Json3("140 ", "2"), {}},
        {"onAdComplete", Json3("x", "01"), {}},
        {"onAdClose", R"({"type":60,"param":"3"})", {}},
        {"onAdComplete", R"({"type":"140","param":1})", {}},
        {"onAdComplete", R"({"type":"140","param":"1","msg":{"a":1}})", {}},
        // Missing and null members read as empty; extra members are ignored.
        {"onAdComplete", R"({"type":"140"})", {"reward:"}},
        {"onAdComplete", R"({"param":"1","type":null,"extra":[1,2]})", {"reward:1"}},
        {"onAdClose", R"({"type":"60","param":"3","type2":"120"})", {"patch:3", "banner:3"}},
        // Not an object at all.
        {"onAdComplete", "", {}},
        {"onAdComplete", "[\"140\",\"1\"]", {}},
        {"onAdComplete", "\"{\\\"type\\\":\\\"140\\\"}\"", {}},
        {"onAdComplete", R"({"type":"140","param":"1")", {}},
        {"onAdClose", "null", {}},
        // The two notices without text do nothing, whatever comes with them.
        {"onAdShow", Json3("140", "1"), {}},
        {"onAdClick", Json3("60", "3"), {}},
    };
    // No video is requested in this test, so the rewards also show that these events do not depend
    // on the "Video" flag being set.
    QORBridge* b = MakeBridge();
    ASSERT_NE(b, nullptr);
    EventLog log;
    log.Attach(b);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.notice) + " " + c.text);
        // One bridge and one log serve all the cases, so the log is emptied before each notice.
        log.seen.clear();
        Notice(c.notice, c.text);
        EXPECT_EQ(log.seen, c.events);
    }
}

TEST_F(BridgeTest, ReadyForAnotherSlotLeavesTheFlagAlone) {
    QORBridge* b = MakeBridge();
    ASSERT_NE(b, nullptr);
    EventLog log;
    log.Attach(b);
    b->ShowRewardVideo(1);
    Notice("onAdReady", Json3("140", "2"));
    EXPECT_TRUE(log.seen.empty());
    // A ready notice for slot 1 would have cleared the flag and paid; slot 2 does neither, even
    // though its type is 140.
    EXPECT_EQ(GetInt("Video"), 1);
}

TEST_F(BridgeTest, OutgoingOperationsCallTheHostMethodsWithTheirArguments) {
    using engine::HostArg;
    using Args = std::vector<HostArg>;
    QORBridge* b = MakeBridge();
    ASSERT_NE(b, nullptr);
    struct Case {
        std::function<void()> op;
        const char* method;
        Args args;
    };
    // Only the float-icon, plain interstitial and spec inits pass `open` on. The reward, native
    // banner, patch and native interstitial inits send an empty string in its place, so the host
    // still gets four arguments.
    const std::string id = "ad-9", open = "open-3";
    const std::vector<Case> cases = {
        {[&] { b->InitBanner(id, open, 7, 2); }, "initWaterFallFloatIconAd", Args{id, open, 7, 2}},
        {[&] { b->ShowBanner(7); }, "showWaterFallFloatIconAd", Args{7}},
        {[&] { b->CloseBanner(7); }, "closeWaterFallFloatIconAd", Args{7}},
        {[&] { b->InitInterstitialAd(id, open, 8, -1); }, "initInterstitialAd", Args{id, open, 8, -1}},
        {[&] { b->ShowInterstitialAd(8); }, "showInterstitialAd", Args{8}},
        {[&] { b->InitRewardVideo(id, open, 1, 0); }, "initWaterFallRewardAd", Args{id, std::string(), 1, 0}},
        {[&] { b->ShowRewardVideo(1); }, "showWaterFallRewardAd", Args{1}},
        {[&] { b->InitNativeBanner(id, open, 2, 3); }, "initWaterFallBannerAd",
         Args{id, std::string(), 2, 3}},
        {[&] { b->ShowNativeBanner(2); }, "showWaterFallBannerAd", Args{2}},
        {[&] { b->CloseNativeBanner(2); }, "closeWaterFallBannerAd", Args{2}},
        {[&] { b->InitNativePatch(id, open, 5, -1); }, "initWaterFallPatchAd",
         Args{id, std::string(), 5, -1}},
        {[&] { b->ShowNativePatch(5); }, "showWaterFallPatchAd", Args{5}},
        {[&] { b->CloseNativePatch(5); }, "closeWaterFallPatchAd", Args{5}},
        {[&] { b->InitNativeInterstitialAd(id, open, 3, 1); }, "initWaterFallInterstitialAd",
         Args{id, std::string(), 3, 1}},
        {[&] { b->ShowNativeInterstitialAd(3); }, "showWaterFallInterstitialAd", Args{3}},
        {[&] { b->CloseNativeInterstitialAd(3); }, "closeWaterFallInterstitialAd", Args{3}},
        {[&] { b->InitSpecAd(id, open, 6, 4); }, "initSpecAd", Args{id, open, 6, 4}},
        {[&] { b->ShowSpecAd(6); }, "showSpecAd", Args{6}},
        {[&] { b->OnQuitGame(); }, "onQuitGame", Args{}},
        {[&] { b->ShowToast("你好"); }, "showToast", Args{std::string("你好")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // Cleared for each case, so that exactly one call per operation can be required.
        // ShowRewardVideo can appear only once in the table, as the flag it leaves set would hold
        // back a second one.
        host->ClearCalls();
        c.op();
        ASSERT_EQ(host->Calls().size(), 1u);
        EXPECT_EQ(host->Calls()[0].method, c.method);
        EXPECT_EQ(host->Calls()[0].args, c.args);
    }
}

TEST_F(BridgeTest, WithoutAHostNothingIsCalledButTheFlagIsWritten) {
    QORBridge* b = MakeBridge();
    ASSERT_NE(b, nullptr);
    // Detached only after the bridge is built. The fixture still holds the host object, so the
    // empty call list at the end can be checked.
    engine::HostBridge::SetHost(nullptr);
    b->InitNativeBanner("id", "open", 2, 1);
    b->ShowNativeBanner(2);
    b->OnQuitGame();
    b->ShowToast("x");
    b->ShowRewardVideo(1);
    EXPECT_EQ(GetInt("Video"), 1);
    EXPECT_TRUE(host->Calls().empty());
}

}  // namespace
