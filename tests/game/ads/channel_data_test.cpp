// The shipped channel data and the start-up of the ad layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "ads_fixture.h"
#include "engine/host/launch_options.h"
#include "game/ads/sdk_manager.h"

using game::AdScheduler;
using game::Channel;
using game::ShowAdType;

namespace {

// Runs on the shipped content, so these tests also guard the data files: an edit there can fail
// them with no change in code.
class ChannelDataTest : public AdsTest {
protected:
    // Unlike Spawn, this keeps the start-up calls and log messages, which are what the tests
    // check. The missing document is reported with EXPECT because ASSERT needs a function
    // returning void; an empty object then stands in for it, so the pointer is not followed when
    // null.
    AdScheduler* SpawnShipped(Channel c) {
        const engine::Json* doc = engine::Resources::LoadJson("Ad/Settings");
        EXPECT_NE(doc, nullptr);
        auto settings = game::AdSettingsFromJson(doc ? *doc : engine::Json::object(), c);
        engine::GameObject* g = game::SpawnAdScheduler(settings);
        return g ? g->GetComponent<AdScheduler>() : nullptr;
    }
    const engine::HostCall* FirstCall(const std::string& method) const {
        for (auto& c : host->Calls())
            if (c.method == method) return &c;
        return nullptr;
    }
};

TEST_F(ChannelDataTest, EveryChannelInitialisesItsAdsAndPlacesEveryCodeTheGameUses) {
    const std::set<std::string> initMethods = {"initWaterFallRewardAd",
                                               "initWaterFallBannerAd",
                                               "initWaterFallInterstitialAd",
                                               "initWaterFallPatchAd",
                                               "initSpecAd",
                                               "initWaterFallFloatIconAd"};
    for (Channel c : {Channel::OPPO, Channel::VIVO, Channel::XIAOMI, Channel::HUAWEI}) {
        SCOPED_TRACE(game::ChannelName(c));
        // The ad objects are singletons, so those of the previous channel must go before the next
        // scheduler is spawned.
        engine::Engine::Get().Reset();
        engine::HostBridge::SetHost(host);
        host->ClearCalls();
        engine::Debug::ClearLog();
        AdScheduler* s = SpawnShipped(c);
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(engine::Debug::Contains("广告参数为丢失"));
        EXPECT_FALSE(engine::Debug::Contains("no initialisation data"));

        std::set<int> initialisedSlots;
        for (auto& call : host->Calls()) {
            EXPECT_TRUE(initMethods.count(call.method)) << call.method;
            // The arguments are ad id, open id, slot and one more number. The size is asserted
            // first because the reads of positions 0 and 2 depend on it.
            ASSERT_EQ(call.args.size(), 4u);
            EXPECT_FALSE(std::get<std::string>(call.args[0]).empty()) << "an ad id";
            initialisedSlots.insert(std::get<int>(call.args[2]));
        }
        // Counts the initialisation records of each channel, so adding or removing one in the
        // content means changing this number.
        EXPECT_EQ(host->Calls().size(), 7u);

        std::set<std::string> codes;
        // A placement whose slot was never initialised would ask the host for an ad it does not
        // know. Only slot numbers are compared, not whether the types agree.
        for (auto& rec : s->ActiveShowAdList()) {
            SCOPED_TRACE(rec->key);
            codes.insert(rec->key);
            EXPECT_TRUE(initialisedSlots.count(rec->param)) << "slot " << rec->param << " is initialised";
            EXPECT_TRUE(!rec->isPause || game::ClosesWithNotice(rec->showAdType))
                << "pauses only with a close notice";
            // A record that is to remove a key has to name it; without the flag, the key may be
            // empty.
            EXPECT_TRUE(!rec->isRemoveKey || !rec->removeKey.empty());
            if (rec->key == "video") {
                EXPECT_EQ(rec->showAdType, ShowAdType::showRewardVideo);
                // The bridge takes param "1" in a notice as a sign of the reward video, so this
                // placement has to use slot 1.
                EXPECT_EQ(rec->param, 1);
            }
        }
        // The set must match exactly, so an extra code fails as much as a missing one, while a
        // code placed twice still counts once.
        EXPECT_EQ(codes, (std::set<std::string>{"video", "nat", "ins", "pau", "flo", "pat", "cpat"}));

        ASSERT_FALSE(s->bannerParam.empty());
        for (auto& b : s->bannerParam)
            EXPECT_TRUE(initialisedSlots.count(b->param)) << "banner slot " << b->param;
        for (auto& sb : s->sceneBanners) {
            // The id is used as an index into bannerParam, so with two banners only 0 and 1 would
            // pass. The interval must be above 0, as 0 means no timed refresh.
            EXPECT_GE(sb.bannerId, 0);
            EXPECT_LT(sb.bannerId, static_cast<int>(s->bannerParam.size()));
            EXPECT_GT(sb.interval, 0);
        }
    }
}

TEST_F(ChannelDataTest, HuaweiTestBuildsInitialiseWithTheTestIds) {
    AdScheduler* s = SpawnShipped(Channel::HUAWEI);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->isTest);
    // Without this, two empty sets would compare equal below and the test would prove nothing.
    ASSERT_FALSE(s->hwAdParams.empty());
    std::set<std::string> testIds, sent;
    for (auto& rec : s->hwAdParams) testIds.insert(rec->testAdId);
    for (auto& call : host->Calls()) sent.insert(std::get<std::string>(call.args[0]));
    // Equality works both ways: each test id was sent, and no other id went out with them.
    EXPECT_EQ(sent, testIds);
}

TEST_F(ChannelDataTest, SettingsOfAChannelOverrideTheDefaults) {
    // The 7 and the "junk" are entries that are not objects; they are skipped and the records
    // beside them kept, so each list ends up with one entry.
    engine::Json doc = engine::Json::parse(R"({
        "isLog": true, "isRefresh": true, "pauseTimeout": 5,
        "bannerParam": [{"key": "b", "showAdType": 2, "param": 2}],
        "sceneBanners": [{"sceneName": "MainMenu", "bannerId": 0, "interval": 30}, 7],
        "channels": {"VIVO": {"isRefresh": false, "bannerParam": [{"key": "v", "param": 9}, "junk"]}}})");
    auto oppo = game::AdSettingsFromJson(doc, Channel::OPPO);
    EXPECT_TRUE(oppo.isRefresh);
    EXPECT_EQ(oppo.pauseTimeout, 5.0f);
    ASSERT_EQ(oppo.bannerParam.size(), 1u);
    EXPECT_EQ(oppo.bannerParam[0].showAdType, ShowAdType::showNativeBanner);
    EXPECT_EQ(oppo.sceneBanners.size(), 1u);
    auto vivo = game::AdSettingsFromJson(doc, Channel::VIVO);
    EXPECT_FALSE(vivo.isRefresh);
    // The channel's list replaces the default one and is not added to it: one record, with key "v"
    // and not "b".
    ASSERT_EQ(vivo.bannerParam.size(), 1u);
    EXPECT_EQ(vivo.bannerParam[0].key, "v");
    // The VIVO record gives no showAdType, so it gets showBanner, while the 2 in the default
    // record reads as showNativeBanner.
    EXPECT_EQ(vivo.bannerParam[0].showAdType, ShowAdType::showBanner);
    // A document that is an array, not an object, must still give usable settings with empty
    // lists.
    auto junk = game::AdSettingsFromJson(engine::Json::array(), Channel::NONE);
    EXPECT_TRUE(junk.bannerParam.empty());
}

// A content folder of the test's own, with broken and missing channel data.
class BrokenDataTest : public AdsTest {
protected:
    void SetUp() override {
        // The base set-up runs first because it creates dataDir, in which this content folder
        // lies.
        AdsTest::SetUp();
        content = dataDir / "content";
        std::filesystem::create_directories(content / "Ad/Init/OPPO");
        // The bridge prefab is the one shipped file the ad layer gets here; the rest of the folder
        // is written by the test.
        std::filesystem::copy_file(std::filesystem::path(ARMYBATTLE_CONTENT_DIR) / "QORAdBridge.json",
                                   content / "QORAdBridge.json");
        // One good record is followed by four bad ones: JSON that is cut off, a record of another
        // channel's class, an array and an unknown ad type.
        Write("Ad/Init/OPPO/a.json", R"({"class":"OPPOData","adType":3,"param":1,"adId":"good"})");
        Write("Ad/Init/OPPO/b.json", R"({"class":"OPPOData","adType":)");
        Write("Ad/Init/OPPO/c.json", R"({"class":"VIVOData","adType":1,"param":2,"adId":"other"})");
        Write("Ad/Init/OPPO/d.json", R"([1,2,3])");
        Write("Ad/Init/OPPO/e.json", R"({"adType":99,"param":4,"adId":"unknown type"})");
        // The path is switched only after the base set-up has chosen the shipped one, and the
        // cache is cleared so that nothing read from there is served.
        engine::Resources::SetContentDir(content.string());
        engine::Resources::ClearCache();
    }
    void Write(const std::string& rel, const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement.
        std::ofstream(content / rel, std::ios::binary) << text;
    }
    std::filesystem::path content;
};

TEST_F(BrokenDataTest, UnreadableRecordsAreReportedAndTheOthersStillInitialise) {
    game::AdSchedulerSettings settings;
    settings.channel = Channel::OPPO;
    settings.isLog = true;
    ASSERT_NE(game::SpawnAdScheduler(settings), nullptr);
    EXPECT_EQ(engine::Debug::Count("qor:::error !!!!!! 广告参数为丢失"), 2);
    // Only a.json gets as far as the host; its adType 3 is the reward video.
    ASSERT_EQ(host->Calls().size(), 1u);
    EXPECT_EQ(host->Calls()[0].method, "initWaterFallRewardAd");
    EXPECT_TRUE(engine::Debug::Contains("no placement data in \"Ad/Req/OPPO\""));

    AdScheduler* s = AdScheduler::Instance();
    bool ran = false;
    // No placements were written, so the key cannot be found. The callback must not run, neither
    // at once nor in the frames that follow.
    s->ShowAD("video", [&] { ran = true; });
    Step(2);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(engine::Debug::Contains("未找到对应key的广告"));
}

TEST_F(BrokenDataTest, AChannelWithoutAnyFolderRunsQuietly) {
    game::AdSchedulerSettings settings;
    settings.channel = Channel::XIAOMI;
    ASSERT_NE(game::SpawnAdScheduler(settings), nullptr);
    // The data folder of XIAOMI is called "XM", which differs from the enum name.
    EXPECT_TRUE(engine::Debug::Contains("no initialisation data in \"Ad/Init/XM\""));
    EXPECT_TRUE(host->Calls().empty());
    AdScheduler::Instance()->ShowAD("ins", nullptr);
    Step(3);
    EXPECT_TRUE(host->Calls().empty());
}

class StartUpTest : public AdsTest {
protected:
    void TearDown() override {
        // The launch options are not part of the engine's state, so the channel is put back by
        // hand for the tests that follow.
        engine::Launch().channel = "NONE";
        AdsTest::TearDown();
    }
    static int ObjectsNamed(const std::string& name) {
        int n = 0;
        // Empty entries and destroyed objects are skipped, so only living objects are counted.
        for (engine::GameObject* g : engine::Engine::Get().Objects())
            if (g && g->alive() && g->name == name) ++n;
        return n;
    }
};

TEST_F(StartUpTest, SingletonsExistBeforeTheFirstSceneAndSurviveSceneLoads) {
    // Set before the singletons are created, because the channel is read from the launch options
    // at that point.
    engine::Launch().channel = "OPPO";
    game::CreateAdSingletons();
    AdScheduler* s = AdScheduler::Instance();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->channel, Channel::OPPO);
    EXPECT_NE(game::QORBridge::instance(), nullptr);
    EXPECT_NE(game::SDKManager::Existing(), nullptr);
    EXPECT_EQ(ObjectsNamed("QORTools"), 1);
    EXPECT_GT(Calls("initWaterFallRewardAd"), 0);

    bool built = false;
    engine::SceneManager::Register("MainMenu", [&] { built = true; });
    engine::SceneManager::Register("GamePlay", [] {});
    // Drops the initialisation calls, so the count after the scene load covers the banner request
    // alone.
    host->ClearCalls();
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("MainMenu"));
    EXPECT_TRUE(built);
    // The scene table of the shipped settings picks the main menu's banner.
    EXPECT_EQ(Calls("showWaterFallBannerAd"), 1);
    // Unlike LoadSceneNow, this load is carried out by the frames that follow, hence the two steps
    // before the scheduler is checked.
    engine::SceneManager::LoadScene("GamePlay");
    Step(2);
    EXPECT_EQ(AdScheduler::Instance(), s);
    game::CreateAdSingletons();  // a second start-up makes no copies
    // Gives any duplicate a frame in which to remove itself before the objects are counted.
    Step();
    EXPECT_EQ(ObjectsNamed("SDKManager"), 1);
    EXPECT_EQ(ObjectsNamed("SDKManager1"), 1);
    EXPECT_EQ(ObjectsNamed("AdScheduler"), 1);
    EXPECT_EQ(ObjectsNamed("QORTools"), 1);
}

TEST_F(StartUpTest, AnUnknownChannelNameFallsBackToNone) {
    // "XM" names a data folder but is not accepted as a channel name, so the settings fall back to
    // NONE and the log quotes the rejected text.
    engine::Launch().channel = "XM";
    auto settings = game::LoadAdSettings();
    EXPECT_EQ(settings.channel, Channel::NONE);
    EXPECT_TRUE(engine::Debug::Contains("unknown channel \"XM\""));
}

}  // namespace
