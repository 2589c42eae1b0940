/*
 * Checks the log of plays that Audio keeps, and the quality level setting. A play on an
 * AudioSource adds a record with its clip, volume, priority, frame and listener state, and the
 * null backend sees the same plays, so sound can be tested without a device. Refused plays add
 * nothing, whereas plays nobody can hear are recorded and flagged. The quality test needs no
 * source and uses the plain services fixture.
 */
#include "engine/core/prefab.h"
#include "services_fixture.h"

using namespace svctest;

namespace {

class AudioTest : public ServicesTest {
protected:
    AudioSource* MakeSource(const std::string& name) {
        auto* s = CreateGameObject(name)->AddComponent<AudioSource>();
        // Keeps the source from starting by itself, so the exact record counts below come from the
        // tests' own calls.
        s->playOnAwake = false;
        return s;
    }
};

TEST_F(AudioTest, OneShotsAreRecordedWithTheirPriority) {
    AudioSource* fx = MakeSource("FX_AudioSource");
    fx->priority = 128;
    fx->volume = 0.5f;
    AudioSource* unit = MakeSource("Knight");
    unit->priority = 10;
    Step(3);
    fx->PlayOneShot(AudioClips::Get("win"));
    // Both this play and the one before are recorded at 0.5: the first through its source's
    // volume, this one through the scale given in the call.
    unit->PlayOneShot(AudioClips::Get("sword_hit"), 0.5f);
    unit->PlayOneShot(AudioClips::Get("sword_hit"), 9.0f);  // loudness is capped

    const auto& plays = Audio::Plays();
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_EQ(plays[0].clip, "win");
    EXPECT_EQ(plays[0].sourceObject, "FX_AudioSource");
    EXPECT_EQ(plays[0].priority, 128);
    EXPECT_FLOAT_EQ(plays[0].volume, 0.5f);
    // Three frames were stepped before the first play, and the record carries that frame number.
    EXPECT_EQ(plays[0].frame, 3);
    EXPECT_TRUE(plays[0].oneShot);
    EXPECT_EQ(plays[1].priority, 10);
    EXPECT_FLOAT_EQ(plays[1].volume, 0.5f);
    EXPECT_EQ(plays[1].sourceId, unit->GetInstanceID());
    EXPECT_FLOAT_EQ(plays[2].volume, 1.0f);
    EXPECT_EQ(Audio::CountPlays("sword_hit"), 2);

    // The null backend saw the same.
    auto* nb = dynamic_cast<NullAudioBackend*>(&Audio::Backend());
    ASSERT_NE(nb, nullptr);
    EXPECT_EQ(nb->plays().size(), 3u);
}

TEST_F(AudioTest, GlobalPauseMarksPlaysAndStopsTheClock) {
    AudioSource* s = MakeSource("Music");
    s->clip = AudioClips::Define("place_1", 1.0f);
    AudioListener::pause() = true;
    s->PlayOneShot(s->clip);
    s->Play();
    // 120 frames are twice the clip's 1 s, so a clock that ignored the pause would have ended the
    // clip here.
    Step(120);
    EXPECT_TRUE(s->isPlaying());  // nothing heard, nothing used up
    AudioListener::pause() = false;
    s->PlayOneShot(s->clip);
    // Both calls made under the pause are recorded too; the paused flag is what tells them from
    // the third.
    ASSERT_EQ(Audio::Plays().size(), 3u);
    EXPECT_TRUE(Audio::Plays()[0].paused);
    EXPECT_TRUE(Audio::Plays()[1].paused);
    EXPECT_FALSE(Audio::Plays()[2].paused);
    // Audio runs on real time: a frozen game still hears its clip end.
    Time::timeScale() = 0.0f;
    // The clip still has its full second to run: 59 frames fall just short of it and two more go
    // past it, although the time scale is zero.
    Step(59);
    EXPECT_TRUE(s->isPlaying());
    Step(2);
    EXPECT_FALSE(s->isPlaying());
}

// Three refusals in turn: a null clip, a disabled source and a source on an inactive object. The
// record list must stay empty through all of them.
TEST_F(AudioTest, RefusedPlaysLeaveNoRecord) {
    AudioSource* s = MakeSource("S");
    s->PlayOneShot(nullptr);
    EXPECT_TRUE(Debug::Contains("PlayOneShot was called with a null AudioClip."));
    s->SetEnabled(false);
    s->PlayOneShot(AudioClips::Get("gun_shot"));
    EXPECT_TRUE(Debug::Contains("can not play a disabled audio source"));
    s->SetEnabled(true);
    s->gameObject->SetActive(false);
    s->PlayOneShot(AudioClips::Get("gun_shot"));
    EXPECT_TRUE(Audio::Plays().empty());
    EXPECT_EQ(AudioClips::Get(""), nullptr);
    // Asking for the same name twice gives the same clip object, so clips can be compared by
    // pointer.
    EXPECT_EQ(AudioClips::Get("gun_shot"), AudioClips::Get("gun_shot"));
}

TEST_F(AudioTest, SwitchedOffListenersMarkPlaysUnheard) {
    AudioSource* s = MakeSource("S");
    s->PlayOneShot(AudioClips::Get("ui_click"));  // no listener at all: heard
    auto* listener = CreateGameObject("Main Camera")->AddComponent<AudioListener>();
    s->PlayOneShot(AudioClips::Get("ui_click"));
    listener->SetEnabled(false);
    s->PlayOneShot(AudioClips::Get("ui_click"));
    ASSERT_EQ(Audio::Plays().size(), 3u);
    EXPECT_TRUE(Audio::Plays()[0].listenerEnabled);
    EXPECT_TRUE(Audio::Plays()[1].listenerEnabled);
    EXPECT_FALSE(Audio::Plays()[2].listenerEnabled);
}

// The template's out-of-range numbers are brought into range: volume 3 becomes 1 and priority 999
// becomes 256.
TEST_F(AudioTest, LoopingSourceFromTemplatePlaysOnAwakeUntilStopped) {
    Json doc;
    ASSERT_TRUE(ParseJson(R"({"name": "BGMusic", "components": [
        {"type": "AudioSource", "clip": "music_loop", "loop": true, "volume": 3, "priority": 999}]})",
                          doc));
    JsonPrefab prefab("BGMusic", doc);
    GameObject* g = Instantiate(&prefab);
    auto* s = g->GetComponent<AudioSource>();
    ASSERT_NE(s, nullptr);
    // No frame has been stepped yet: instantiating the template is enough to start the source.
    ASSERT_EQ(Audio::Plays().size(), 1u);
    EXPECT_EQ(Audio::Plays()[0].clip, "music_loop");
    EXPECT_TRUE(Audio::Plays()[0].loop);
    EXPECT_EQ(Audio::Plays()[0].priority, 256);
    EXPECT_FLOAT_EQ(Audio::Plays()[0].volume, 1.0f);
    Step(600);
    EXPECT_TRUE(s->isPlaying());
    g->SetActive(false);  // hiding the music object stops it
    EXPECT_FALSE(s->isPlaying());
    auto* nb = dynamic_cast<NullAudioBackend*>(&Audio::Backend());
    ASSERT_NE(nb, nullptr);
    // The backend is told to stop exactly once, by the id of the source.
    EXPECT_EQ(nb->stops(), (std::vector<int>{s->GetInstanceID()}));
}

TEST_F(ServicesTest, QualityLevelsClampAndNotifyChanges) {
    EXPECT_EQ(QualitySettings::names(),
              (std::vector<std::string>{"Very Low", "Low", "Medium", "High", "Very High", "Ultra"}));
    std::vector<int> seen;
    int h = QualitySettings::AddChangedListener([&](int level, bool) { seen.push_back(level); });
    struct Case {
        int in, level;
    };
    // Levels run from 0 to 5, so 9 becomes 5 and -2 becomes 0. The second 4 changes nothing and so
    // does not notify, which leaves five entries in seen for six calls.
    const Case cases[] = {{0, 0}, {4, 4}, {4, 4}, {9, 5}, {-2, 0}, {2, 2}};
    for (const auto& c : cases) {
        QualitySettings::SetQualityLevel(c.in);
        EXPECT_EQ(QualitySettings::GetQualityLevel(), c.level) << c.in;
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 4, 5, 0, 2}));
    EXPECT_TRUE(Debug::Contains("level 9 is out of range"));
    QualitySettings::SetQualityLevel(5);
    Engine::Get().Reset();
    EXPECT_EQ(QualitySettings::GetQualityLevel(), QualitySettings::defaultLevel());
    // The listener writes to the local vector by reference, so it has to be removed before this
    // test returns.
    QualitySettings::RemoveChangedListener(h);
    seen.clear();
    QualitySettings::SetQualityLevel(1);
    EXPECT_TRUE(seen.empty());
}

}  // namespace
