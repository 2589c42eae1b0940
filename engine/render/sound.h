// Sound through the SDL audio device. Clips are synthesised from their names
// (placing, blows, bow and gun shots, explosions, fire, clicks, win, loss, a
// background loop), mixed on the main thread each frame and queued to the
// device, so no audio callback thread touches game state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"

namespace engine {

enum class SoundKind { Place, Melee, Bow, Gun, Explosion, Fire, Click, Win, Loss, Music, Other };
SoundKind ClassifyClip(const std::string& name);
// Mono samples in [-1, 1] at `rate` Hz; deterministic for a name.
std::vector<float> SynthesizeClip(const std::string& name, int rate);

// Voices with priorities; pure arithmetic, so tests run it without a device.
class Mixer {
public:
    explicit Mixer(int rate = 22050, int maxVoices = 24) : rate_(rate), maxVoices_(maxVoices) {}
    // False when the play was dropped (paused, muted, or every voice busy with
    // something more important).
    bool Play(const AudioPlay& play);
    void StopSource(int sourceId);
    void StopAll() { voices_.clear(); }
    void SetPaused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }
    void SetMasterVolume(float v) { master_ = v < 0 ? 0 : (v > 1 ? 1 : v); }
    // Adds the next `n` samples (silence while paused).
    void Mix(float* out, int n);
    int voiceCount() const { return static_cast<int>(voices_.size()); }
    int rate() const { return rate_; }
    const std::vector<float>& Clip(const std::string& name);

private:
    struct Voice {
        const std::vector<float>* samples;
        size_t pos = 0;
        float volume = 1;
        int priority = 128;
        bool loop = false;
        int sourceId = 0;
    };
    int rate_, maxVoices_;
    bool paused_ = false;
    float master_ = 1.0f;
    std::vector<Voice> voices_;
    std::map<std::string, std::vector<float>> clips_;
};

class SdlAudioBackend : public AudioBackend {
public:
    ~SdlAudioBackend() override;
    // Opens the default device, then the dummy driver. False with a reason when
    // neither works (the caller keeps the silent backend).
    bool Open(std::string* error);
    const std::string& driver() const { return driver_; }
    // Tops up the device queue; called once per frame.
    void Pump();

    void Play(const AudioPlay& play) override { mixer_.Play(play); }
    void StopSource(int sourceId) override { mixer_.StopSource(sourceId); }
    void StopAll() override { mixer_.StopAll(); }
    void SetPaused(bool paused) override;
    void SetMasterVolume(float volume) override { mixer_.SetMasterVolume(volume); }
    Mixer& mixer() { return mixer_; }

private:
    uint32_t device_ = 0;
    bool ownsAudio_ = false;
    std::string driver_;
    Mixer mixer_;
    std::vector<float> buffer_;
};

}  // namespace engine
