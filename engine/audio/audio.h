// Audio as data: sources hand plays to a backend. Headless runs use the null
// backend, which records every play for tests and the script driver; the
// desktop frontend installs one that makes sound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace engine {

struct AudioClip {
    std::string name;
    float length = 1.0f;  // seconds
    int priority = 128;   // hint for the backend, 0 highest
};

namespace AudioClips {
// The clip of that name, made on first use so templates can name clips freely.
// Null (with a log line) for an empty name.
AudioClip* Get(const std::string& name);
// Sets the length of a clip (made if needed); lengths decide isPlaying().
AudioClip* Define(const std::string& name, float length, int priority = 128);
}  // namespace AudioClips

// One play handed to the backend.
struct AudioPlay {
    std::string clip;
    const AudioClip* clipPtr = nullptr;
    int sourceId = 0;          // instance id of the AudioSource
    std::string sourceObject;  // name of its object
    float volume = 1.0f;       // source volume x one-shot scale, in [0, 1]
    int priority = 128;
    bool loop = false;
    bool oneShot = false;
    bool muted = false;
    bool paused = false;          // AudioListener::pause() was on: nothing is heard
    bool listenerEnabled = true;  // false when listeners exist and all are off
    float listenerVolume = 1.0f;
    int64_t frame = 0;
    double time = 0;  // unscaled seconds
    Vector3 position;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void Play(const AudioPlay& play) = 0;
    virtual void StopSource(int sourceId) = 0;
    virtual void StopAll() {}
    virtual void SetPaused(bool /*paused*/) {}
    virtual void SetMasterVolume(float /*volume*/) {}
};

class NullAudioBackend : public AudioBackend {
public:
    void Play(const AudioPlay& play) override;
    void StopSource(int sourceId) override;
    void StopAll() override { stops_.push_back(0); }
    const std::vector<AudioPlay>& plays() const { return plays_; }
    // Source ids stopped, in order; 0 for StopAll.
    const std::vector<int>& stops() const { return stops_; }
    void Clear() {
        plays_.clear();
        stops_.clear();
    }

private:
    std::vector<AudioPlay> plays_;
    std::vector<int> stops_;
};

namespace Audio {
void SetBackend(std::unique_ptr<AudioBackend> backend);
AudioBackend& Backend();
// Every play sent to the backend since start or ClearPlays() (the most recent
// kMaxRecordedPlays are kept; PlayCount() counts all).
const std::vector<AudioPlay>& Plays();
size_t PlayCount();
void ClearPlays();
// Plays of one clip name.
int CountPlays(const std::string& clip);
constexpr size_t kMaxRecordedPlays = 4096;
}  // namespace Audio

class AudioSource : public Behaviour {
public:
    AudioClip* clip = nullptr;
    float volume = 1.0f;
    int priority = 128;  // 0 highest, 256 lowest
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;
    float pitch = 1.0f;
    float spatialBlend = 0.0f;

    void PlayOneShot(AudioClip* oneShot, float volumeScale = 1.0f);
    void Play();
    void Stop();
    void Pause();
    void UnPause();
    // Playing the clip: looping until stopped, else until its length has passed
    // on the audio clock (which stands still while AudioListener::pause() is on).
    bool isPlaying() const;

    void OnEnable() override;
    void OnDisable() override;
    void FromJson(const Json& j, const PrefabContext& ctx);

private:
    bool CanPlay(const char* what) const;
    AudioPlay MakePlay(const AudioClip* c, float volumeScale, bool oneShot) const;
    bool playing_ = false;
    bool paused_ = false;
    double startClock_ = 0;
    double pausedAt_ = 0;
};

class AudioListener : public Behaviour {
public:
    AudioListener();
    ~AudioListener() override;
    // True unless the scene has listeners and every one is switched off (a
    // scene without any listener is heard, so plain set-ups need none).
    static bool AnyListening();

    // Global: while true nothing is heard; plays are recorded as paused.
    static bool& pause();
    static float& volume();
    // The player's mix: looping sources (music) and the rest (effects).
    static float& musicVolume();
    static float& effectsVolume();
    void FromJson(const Json& j, const PrefabContext& ctx);
};

namespace Audio {
// Seconds of unpaused real time since start; clip lengths are measured on it.
double Clock();
}  // namespace Audio

void InstallAudio();

}  // namespace engine
