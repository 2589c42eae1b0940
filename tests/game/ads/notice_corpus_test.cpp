// Every document of the JSON corpus as the text of every host notice: nothing
// crashes, and only JSON objects can raise an event.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ads_fixture.h"
#include "engine/core/json.h"

namespace {

// One corpus document. `name` is the bare file name: its prefix decides which rules apply, and it
// labels failures. `bytes` is the unparsed content.
struct CorpusFile {
    std::string name;
    std::string bytes;
};

// Reads in binary so that malformed bytes and line ends reach the parser unchanged. Directory
// iteration has no fixed order, so sorting by name makes runs repeatable. A missing directory
// throws, which fails the calling test.
std::vector<CorpusFile> LoadCorpus() {
    std::vector<CorpusFile> out;
    std::filesystem::path dir = std::filesystem::path(ARMYBATTLE_TEST_DATA) / "json_corpus";
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".json") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        out.push_back({e.path().filename().string(), s.str()});
    }
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return out;
}

class NoticeCorpusTest : public AdsTest {};

// Without this check, an empty corpus would let the loop over the documents pass without testing
// anything.
TEST_F(NoticeCorpusTest, CorpusIsThere) {
    auto corpus = LoadCorpus();
    int y = 0, n = 0, i = 0;
    for (auto& f : corpus) {
        // Searching with `rfind` from position 0 can match only at the start, so this is a prefix
        // test whose bool adds 0 or 1.
        y += f.name.rfind("y_", 0) == 0;
        n += f.name.rfind("n_", 0) == 0;
        i += f.name.rfind("i_", 0) == 0;
    }
    EXPECT_GT(y, 0);
    EXPECT_GT(n, 0);
    EXPECT_GT(i, 0);
}

TEST_F(NoticeCorpusTest, EveryDocumentAsEveryNoticeRaisesEventsOnlyForObjects) {
    engine::GameObject* g = engine::Instantiate(engine::Resources::LoadPrefab("QORAdBridge"));
    ASSERT_NE(g, nullptr);
    auto* bridge = g->GetComponent<game::QORBridge>();
    int events = 0;
    // The four callbacks share one counter, because the test asks only whether an event was
    // raised, not which one.
    for (game::AdEvent* e : {&bridge->RewardCompleteCallBack, &bridge->NativeBannerCloseCallBack,
                             &bridge->NativeInterstitialCloseCallBack, &bridge->NativePatchCloseCallBack})
        e->Add([&](const std::string&) { ++events; });

    for (const CorpusFile& f : LoadCorpus()) {
        SCOPED_TRACE(f.name);
        engine::Json doc;
        bool parsed = engine::ParseJson(f.bytes, doc);
        // Documents with the `i_` prefix may be read or refused; the rule about objects below
        // still applies to them.
        if (f.name.rfind("y_", 0) == 0) {
            EXPECT_TRUE(parsed) << "valid JSON must be read";
        }
        if (f.name.rfind("n_", 0) == 0) {
            EXPECT_FALSE(parsed) << "invalid JSON must be refused";
        }
        bool object = parsed && doc.is_object();
        EXPECT_FALSE(game::ParseCallBackInfo(f.bytes).has_value() && !object) << "only objects are notices";

        for (const char* notice :
             {"onAdReady", "onAdClose", "onAdShow", "onAdFailed", "onAdComplete", "onAdClick"}) {
            // Both values are set afresh for each notice, so what an object document causes can't
            // count against the next one.
            events = 0;
            engine::PlayerPrefs::SetInt("Video", 1);
            Notice(notice, f.bytes);
            if (!object) {
                EXPECT_EQ(events, 0) << notice;
                EXPECT_EQ(engine::PlayerPrefs::GetInt("Video"), 1) << notice;
            }
        }
    }
    Step();
    EXPECT_TRUE(g->alive());
}

TEST_F(NoticeCorpusTest, ObjectNoticesOfTheCorpusAreReadAsTheSdkMeansThem) {
    auto corpus = LoadCorpus();
    // The return type is spelled out because the two returns differ: a `std::string` and a string
    // literal.
    auto find = [&](const std::string& name) -> std::string {
        for (auto& f : corpus)
            if (f.name == name) return f.bytes;
        ADD_FAILURE() << "missing " << name;
        return "";
    };
    struct Case {
        const char* file;
        bool readable;
        const char* type;
        const char* param;
    };
    // Null or absent members give a readable notice with empty texts, while members of the wrong
    // type make the whole notice unreadable, although the JSON itself is valid.
    const Case cases[] = {
        {"y_object_notice.json", true, "140", "1"},
        {"y_object_notice_spaces.json", true, "60", "3"},
        {"y_object_unicode_escapes.json", true, "140", "1"},
        {"y_object_null_members.json", true, "", ""},
        {"y_object_empty.json", true, "", ""},
        {"y_object_wrong_types.json", false, "", ""},
        {"y_object_nested.json", true, "120", "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto info = game::ParseCallBackInfo(find(c.file));
        ASSERT_EQ(info.has_value(), c.readable);
        // Matching the expectation may mean that both are false, and an empty optional must not be
        // dereferenced.
        if (!info) continue;
        EXPECT_EQ(info->type, c.type);
        EXPECT_EQ(info->param, c.param);
    }
}

}  // namespace
