// Synthesised clips and the mixer: every kind of game sound is audible and
// bounded, priorities decide who plays when voices run out, and the
// listener's pause silences everything.
#include "engine/render/sound.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

float Peak(const std::vector<float>& s) {
    float p = 0;
    for (float v : s) p = std::max(p, std::fabs(v));
    return p;
}

AudioPlay Shot(const std::string& clip, int source, int priority = 128) {
    AudioPlay p;
    p.clip = clip;
    p.sourceId = source;
    p.priority = priority;
    p.oneShot = true;
    return p;
}

TEST(Sound, ClipNamesPickTheirKind) {
    struct Case {
        const char* name;
        SoundKind kind;
    } cases[] = {{"PlaceUnit", SoundKind::Place},     {"SwordHit", SoundKind::Melee},
                 {"BowShot", SoundKind::Bow},         {"GunShot", SoundKind::Gun},
                 {"Explosion", SoundKind::Explosion}, {"FireBreath", SoundKind::Fire},
                 {"ButtonClick", SoundKind::Click},   {"LevelWin", SoundKind::Win},
                 {"LevelLose", SoundKind::Loss},      {"BackgroundMusic", SoundKind::Music},
                 {"whatever", SoundKind::Other}};
    for (const Case& c : cases) EXPECT_EQ(ClassifyClip(c.name), c.kind) << c.name;
}

TEST(Sound, EveryKindIsAudibleBoundedAndRepeatable) {
    for (const char* name : {"PlaceUnit", "SwordHit", "BowShot", "GunShot", "Explosion", "FireBreath",
                             "ButtonClick", "LevelWin", "LevelLose", "BackgroundMusic", "whatever"}) {
        std::vector<float> a = SynthesizeClip(name, 22050);
        ASSERT_FALSE(a.empty()) << name;
        EXPECT_GT(Peak(a), 0.05f) << name;
        EXPECT_LE(Peak(a), 1.0f) << name;
        EXPECT_EQ(a, SynthesizeClip(name, 22050)) << name;
    }
    // The background loop is long enough to loop unnoticed and ends quietly.
    std::vector<float> music = SynthesizeClip("BackgroundMusic", 22050);
    EXPECT_GE(music.size(), 22050u * 4);
    EXPECT_LT(std::fabs(music.back()), 0.02f);
}

TEST(Sound, PrioritiesDecideWhenVoicesRunOut) {
    Mixer m(22050, 2);
    EXPECT_TRUE(m.Play(Shot("Explosion", 1, 200)));
    EXPECT_TRUE(m.Play(Shot("Explosion", 2, 100)));
    // More important than the least important voice: takes its place.
    EXPECT_TRUE(m.Play(Shot("GunShot", 3, 50)));
    EXPECT_EQ(m.voiceCount(), 2);
    // Less important than every voice: dropped.
    EXPECT_FALSE(m.Play(Shot("GunShot", 4, 250)));
    m.StopSource(3);
    EXPECT_EQ(m.voiceCount(), 1);
}

TEST(Sound, PauseSilencesAndOneShotsEnd) {
    Mixer m(22050, 8);
    AudioPlay paused = Shot("SwordHit", 1);
    paused.paused = true;  // the listener was paused when it was played
    EXPECT_FALSE(m.Play(paused));
    ASSERT_TRUE(m.Play(Shot("SwordHit", 1)));
    m.SetPaused(true);
    std::vector<float> out(512, 1.0f);
    m.Mix(out.data(), 512);
    EXPECT_EQ(Peak(out), 0.0f);
    EXPECT_FALSE(m.Play(Shot("SwordHit", 2)));
    m.SetPaused(false);
    m.Mix(out.data(), 512);
    EXPECT_GT(Peak(out), 0.01f);
    // A one-shot ends after its samples; a loop does not, and restarting a
    // looping source does not stack it.
    std::vector<float> rest(22050);
    m.Mix(rest.data(), 22050);
    EXPECT_EQ(m.voiceCount(), 0);
    AudioPlay loop = Shot("BackgroundMusic", 9);
    loop.loop = true;
    m.Play(loop);
    m.Play(loop);
    EXPECT_EQ(m.voiceCount(), 1);
    std::vector<float> long_(22050 * 9);
    m.Mix(long_.data(), static_cast<int>(long_.size()));
    EXPECT_EQ(m.voiceCount(), 1);
}

TEST(Sound, ManyBlowsAtOnceStayInRange) {
    Mixer m(22050, 32);
    for (int i = 0; i < 32; ++i) m.Play(Shot("Explosion", i));
    std::vector<float> out(4096);
    m.Mix(out.data(), 4096);
    EXPECT_LE(Peak(out), 1.0f);
    EXPECT_GT(Peak(out), 0.1f);
}

}  // namespace
}  // namespace engine
