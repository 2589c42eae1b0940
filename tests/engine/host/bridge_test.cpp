#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/host/application.h"
#include "engine/host/game_services.h"
#include "engine/host/host.h"
#include "engine/host/simulated_host.h"

using namespace engine;

namespace {

// Both vectors grow together, so frames[i] is the frame in which got[i] arrived. The echo is
// posted from inside delivery, which lets a test see how the queue treats messages added while it
// is being emptied.
struct Inbox : Behaviour {
    std::vector<std::string> got;
    std::vector<int64_t> frames;
    std::string echoTo;  // posts a message back when it receives one
    bool OnMessage(const std::string& method, const std::string& arg) override {
        got.push_back(method + "|" + arg);
        frames.push_back(Time::frameCount());
        if (!echoTo.empty()) HostBridge::PostMessage(echoTo, "echo", arg);
        return true;
    }
};

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        InstallHost();
        Engine::Get().Reset();
        // Cleared last, so that Debug::Contains finds only lines logged by the test itself and not
        // those of the setup above.
        Debug::ClearLog();
    }
    // Also drops the installed host, and with it any responder that still refers to locals of the
    // finished test.
    void TearDown() override { Engine::Get().Reset(); }
    static void Step(int n = 1) {
        // A fixed step makes frames and time interchangeable: 60 steps are one second.
        for (int i = 0; i < n; ++i) Engine::Get().Step(1.0f / 60.0f);
    }
    static Inbox* MakeInbox(const std::string& name) { return CreateGameObject(name)->AddComponent<Inbox>(); }
};

TEST_F(HostFixture, MessagesWaitForTheNextFrameAndReachTheNamedObject) {
    Inbox* sdk = MakeInbox("SDKManager");
    Inbox* other = MakeInbox("Other");
    Step();
    HostBridge::PostMessage("SDKManager", "onAdComplete", R"({"type":"140","param":"1","msg":""})");
    HostBridge::PostMessage("SDKManager", "onAdClose", "second");
    EXPECT_EQ(HostBridge::PendingMessages(), 2u);
    EXPECT_TRUE(sdk->got.empty());  // never inside the call that posted it

    Step();
    EXPECT_EQ(sdk->got, (std::vector<std::string>{R"(onAdComplete|{"type":"140","param":"1","msg":""})",
                                                  "onAdClose|second"}));
    // The Step before posting was frame 1, so both messages arrive in frame 2, in the order they
    // were posted.
    EXPECT_EQ(sdk->frames, (std::vector<int64_t>{2, 2}));
    EXPECT_TRUE(other->got.empty());
    EXPECT_EQ(HostBridge::PendingMessages(), 0u);
}

TEST_F(HostFixture, AMessageForAMissingObjectIsLoggedAndDropped) {
    HostBridge::PostMessage("SDKManager", "onAdReady", "{}");
    // This step finds no receiver and uses the message up; it is not kept for another try.
    Step();
    EXPECT_TRUE(Debug::Contains("no scene object named \"SDKManager\""));
    EXPECT_EQ(HostBridge::PendingMessages(), 0u);
    // Creating the object afterwards does not resurrect the dropped message.
    Inbox* late = MakeInbox("SDKManager");
    Step(2);
    EXPECT_TRUE(late->got.empty());
}

TEST_F(HostFixture, InactiveObjectsDoNotReceive) {
    Inbox* sdk = MakeInbox("SDKManager");
    // The object still exists but is looked up as if it did not, so the same log line appears as
    // for a missing name.
    sdk->gameObject->SetActive(false);
    HostBridge::PostMessage("SDKManager", "onAdReady", "{}");
    Step();
    EXPECT_TRUE(sdk->got.empty());
    EXPECT_TRUE(Debug::Contains("no scene object named"));
}

TEST_F(HostFixture, AnAnswerPostedDuringDeliveryWaitsAFrame) {
    Inbox* a = MakeInbox("A");
    Inbox* b = MakeInbox("B");
    // B has no echoTo of its own, so the exchange ends there: A gets "ping" in one step and B gets
    // "echo" in the next. Delivering the echo in the same step would let two objects answering
    // each other keep a frame from ending.
    a->echoTo = "B";
    Step();
    HostBridge::PostMessage("A", "ping", "x");
    Step();
    EXPECT_EQ(a->got.size(), 1u);
    EXPECT_TRUE(b->got.empty());
    Step();
    EXPECT_EQ(b->got, (std::vector<std::string>{"echo|x"}));
}

TEST_F(HostFixture, ResetDropsQueuedMessagesAndTheHost) {
    HostBridge::SetHost(std::make_shared<SimulatedAdHost>());
    HostBridge::PostMessage("X", "m", "");
    // No frame has run since the post, so the message is still queued here and goes without any
    // lookup of "X".
    Engine::Get().Reset();
    EXPECT_EQ(HostBridge::PendingMessages(), 0u);
    EXPECT_EQ(HostBridge::Get(), nullptr);
    HostBridge::Call("showToast", {std::string("no host: nothing happens")});  // must not crash
}

TEST_F(HostFixture, SimulatedHostRecordsEveryCallWithItsArguments) {
    auto host = std::make_shared<SimulatedAdHost>();
    HostBridge::SetHost(host);
    // Moves the frame count off zero, so that the recorded frame 3 must have been read at the time
    // of the call.
    Step(3);
    HostBridge::Call("initWaterFallRewardAd", {std::string("ad-id"), std::string(""), 1, 3});
    HostBridge::Call("onQuitGame", {});
    ASSERT_EQ(host->Calls().size(), 2u);
    const HostCall& init = host->Calls()[0];
    EXPECT_EQ(init.method, "initWaterFallRewardAd");
    EXPECT_EQ(init.args, (std::vector<HostArg>{std::string("ad-id"), std::string(""), 1, 3}));
    EXPECT_EQ(init.frame, 3);
    EXPECT_TRUE(host->Calls()[1].args.empty());
    EXPECT_EQ(host->CountCalls("onQuitGame"), 1);
    // Strings are quoted and numbers are not, which keeps an empty string visible in the log.
    EXPECT_EQ(FormatHostArgs(init.args), "(\"ad-id\", \"\", 1, 3)");
}

TEST_F(HostFixture, ResponderAnswersOnlyWhenNotSilent) {
    Inbox* sdk = MakeInbox("SDKManager");
    auto host = std::make_shared<SimulatedAdHost>(AdHostMode::Silent);
    HostBridge::SetHost(host);
    int asked = 0;
    // Runs inside HostBridge::Call, so asked changes before Call returns, but the notice it
    // schedules still waits for a step. For the argument 1 the text becomes
    // {"type":"140","param":"1"}; std::get throws if the first argument is not an int.
    host->SetResponder([&](const HostCall& call, SimulatedAdHost& h) {
        ++asked;
        if (call.method == "showWaterFallRewardAd")
            h.ScheduleNotice(
                "SDKManager", "onAdComplete",
                R"({"type":"140","param":")" + std::to_string(std::get<int>(call.args[0])) + R"("})");
    });
    Step();
    HostBridge::Call("showWaterFallRewardAd", {1});
    Step(2);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(sdk->got.empty());

    // The mode can change on a live host. The earlier silent call is not answered afterwards:
    // asked goes to 1, not 2.
    host->SetMode(AdHostMode::Complete);
    HostBridge::Call("showWaterFallRewardAd", {1});
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(sdk->got.empty());
    Step();
    EXPECT_EQ(sdk->got, (std::vector<std::string>{R"(onAdComplete|{"type":"140","param":"1"})"}));
    EXPECT_EQ(host->Calls().size(), 2u);  // silent calls are recorded too
}

TEST_F(HostFixture, ScheduledNoticesArriveAfterTheirDelayInFrames) {
    Inbox* sdk = MakeInbox("SDKManager");
    auto host = std::make_shared<SimulatedAdHost>();
    HostBridge::SetHost(host);
    Step();  // frame 1
    host->ScheduleNotice("SDKManager", "now", "", 0);
    host->ScheduleNotice("SDKManager", "later", "", 3);
    // Runs frames 2 to 6. A notice arrives one frame after its delay has passed: scheduled in
    // frame 1, delay 0 gives frame 2 and delay 3 gives 1 + 3 + 1 = 5.
    Step(5);
    EXPECT_EQ(sdk->got, (std::vector<std::string>{"now|", "later|"}));
    EXPECT_EQ(sdk->frames, (std::vector<int64_t>{2, 5}));
    EXPECT_EQ(host->ScheduledNotices(), 0u);
}

TEST_F(HostFixture, WithoutAResponderCompleteModeOnlyLogs) {
    auto host = std::make_shared<SimulatedAdHost>(AdHostMode::Fail);
    HostBridge::SetHost(host);
    HostBridge::Call("showInterstitialAd", {2});
    // The logged call is the method name followed by its formatted arguments. The host is in Fail
    // mode here, and without a responder nothing gets queued either.
    EXPECT_TRUE(Debug::Contains("no responder for showInterstitialAd(2)"));
    Step(2);
    EXPECT_EQ(HostBridge::PendingMessages(), 0u);
}

TEST_F(HostFixture, ToastsShowInTheOverlayAndExpire) {
    auto host = std::make_shared<SimulatedAdHost>();
    HostBridge::SetHost(host);
    HostBridge::Call("showToast", {std::string("广告加载失败")});
    EXPECT_EQ(host->overlay().toast, "广告加载失败");
    // One second after the call the toast must still be up.
    Step(60);
    EXPECT_EQ(host->overlay().toast, "广告加载失败");
    // Brings the total to 121 frames, just over two seconds, by which time it must be gone.
    Step(61);
    EXPECT_EQ(host->overlay().toast, "");
    HostBridge::Call("showToast", {7});  // wrong argument type: ignored, recorded
    EXPECT_EQ(host->overlay().toast, "");
    EXPECT_EQ(host->CountCalls("showToast"), 2);
}

// Without stand-ins (a build with no ad channel) calls are recorded and answered
// as before, only nothing is drawn.
TEST_F(HostFixture, WithoutStandInsNothingIsDrawnButCallsAreAnswered) {
    Inbox* sdk = MakeInbox("SDKManager");
    auto host = std::make_shared<SimulatedAdHost>(AdHostMode::Complete);
    host->SetResponder([](const HostCall& call, SimulatedAdHost& h) {
        h.ShowAd("card " + call.method);
        h.ScheduleNotice("SDKManager", "onAdClose", "", 0);
    });
    HostBridge::SetHost(host);
    HostBridge::Call("showWaterFallBannerAd", {1});
    // Must hold first, or the check after SetStandIns(false) would pass without anything having
    // been taken down.
    ASSERT_TRUE(host->overlay().banner);
    host->SetStandIns(false);
    EXPECT_FALSE(host->overlay().banner) << "turning them off takes down what was up";
    HostBridge::Call("showWaterFallBannerAd", {1});
    HostBridge::Call("showWaterFallInterstitialAd", {2});
    EXPECT_FALSE(host->overlay().banner);
    EXPECT_FALSE(host->overlay().showingAd);
    Step(2);
    EXPECT_EQ(host->CountCalls("showWaterFallBannerAd"), 2);
    EXPECT_EQ(sdk->got.size(), 3u) << "the responder still answers every call";
    HostBridge::Call("showToast", {std::string("广告加载失败")});
    EXPECT_EQ(host->overlay().toast, "广告加载失败") << "toasts are the game's, not an ad";
}

TEST(AdHostModeTest, StandInsAreForAdChannelsAndTheTestHarness) {
    EXPECT_FALSE(WantsAdStandIns("NONE", false));
    EXPECT_TRUE(WantsAdStandIns("NONE", true));
    for (const char* channel : {"OPPO", "VIVO", "XIAOMI", "HUAWEI"})
        EXPECT_TRUE(WantsAdStandIns(channel, false));
}

TEST(AdHostModeTest, ParsesTheThreeModesOnly) {
    EXPECT_EQ(ParseAdHostMode("silent"), AdHostMode::Silent);
    EXPECT_EQ(ParseAdHostMode("complete"), AdHostMode::Complete);
    EXPECT_EQ(ParseAdHostMode("fail"), AdHostMode::Fail);
    // Matching is exact, including case. Anything else gives an empty optional, so the caller has
    // to choose the fallback.
    EXPECT_FALSE(ParseAdHostMode("Complete").has_value());
    EXPECT_FALSE(ParseAdHostMode("").has_value());
}

TEST_F(HostFixture, GameServicesAnswerOnTheNextFrameByReachability) {
    std::vector<bool> results;
    // Holds results by reference and is called from a later Step, so results has to outlive the
    // steps below.
    auto record = [&](bool ok) { results.push_back(ok); };
    Application::SetOnline(false);
    GameServices::Authenticate(record);
    EXPECT_TRUE(results.empty());
    Step();
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_FALSE(GameServices::IsAuthenticated());

    Application::SetOnline(true);
    GameServices::Authenticate(record);
    GameServices::ReportScore(1200, "leaderboard_main", record);
    Step();
    // Both answers are already in, and losing the connection afterwards does not undo the sign-in
    // checked below.
    Application::SetOnline(false);
    EXPECT_EQ(results, (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(GameServices::IsAuthenticated());
    // The list holds the failed offline attempt too, and a score entry carries its value and
    // board.
    EXPECT_EQ(GameServices::Calls(), (std::vector<std::string>{"Authenticate", "Authenticate",
                                                               "ReportScore 1200 leaderboard_main"}));

    RateApp::RequestReview();
    EXPECT_EQ(RateApp::RequestCount(), 1);
    EXPECT_TRUE(Debug::Contains("review requested"));
    Engine::Get().Reset();
    EXPECT_FALSE(GameServices::IsAuthenticated());
    EXPECT_TRUE(GameServices::Calls().empty());
}

}  // namespace
