/*
 * Turns a clip name into samples and a set of playing voices into a steady stream for SDL. Play
 * fetches the clip from a cache, which classifies and synthesises the name on first use, and adds
 * a voice that points into the cached samples. Pump then measures what the device still has queued
 * and asks Mix for just the shortfall, and that call moves the voices forward. Until Open has
 * succeeded Pump returns at once, though plays are still accepted by the mixer. Voices keep raw
 * pointers into the cache, so a cached clip must outlive the voices playing it.
 */
#include "engine/render/sound.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace engine {

namespace {
bool Has(const std::string& lower, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (lower.find(w) != std::string::npos) return true;
    return false;
}

// Small linear congruential generator, so the same seed gives the same noise on every run. The low
// 8 bits, the least random ones, are dropped; the remaining 24 are divided by 2^23, giving 0 up to
// just under 2, and shifted to [-1, 1).
struct Noise {
    uint32_t state;
    float Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }
};

// FNV-1a over the bytes of the name, used as the noise seed: two clips of one kind with different
// names usually get different noise. Setting the low bit keeps the seed from being zero.
uint32_t HashName(const std::string& s) {
    uint32_t h = 2166136261u;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h | 1u;
}

constexpr float kTwoPi = 6.28318530718f;

// Adds one note on top of what is already in the buffer and grows the buffer when the note runs
// past its end, so notes may overlap and callers need not size it first. The envelope rises over 5
// ms to avoid a click and decays to about 5% (e^-3) at the end, whatever the length.
void Tone(std::vector<float>& out, int rate, float start, float length, float freq, float amp) {
    size_t a = static_cast<size_t>(start * static_cast<float>(rate));
    size_t n = static_cast<size_t>(length * static_cast<float>(rate));
    if (out.size() < a + n) out.resize(a + n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(rate);
        float env = std::min(1.0f, t * 200.0f) * std::exp(-3.0f * t / length);
        out[a + i] += amp * env * (std::sin(kTwoPi * freq * t) + 0.3f * std::sin(kTwoPi * 2 * freq * t));
    }
}
}  // namespace

// Matches substrings, so the order of the tests decides names that fit several kinds: "gunfire"
// contains both "fire" and "gun" and becomes Fire because that test comes first. Only ASCII
// letters are lowered. Moving a line or adding a short word can change the sound of existing
// clips.
SoundKind ClassifyClip(const std::string& name) {
    std::string s;
    for (char c : name) s += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (Has(s, {"music", "background", "bgm", "theme", "loop", "ambient"})) return SoundKind::Music;
    if (Has(s, {"win", "victory", "complete", "success"})) return SoundKind::Win;
    if (Has(s, {"lose", "loss", "loose", "fail", "defeat", "gameover"})) return SoundKind::Loss;
    if (Has(s, {"explo", "boom", "bomb", "blast"})) return SoundKind::Explosion;
    if (Has(s, {"fire", "flame", "breath", "burn"})) return SoundKind::Fire;
    if (Has(s, {"bow", "arrow"})) return SoundKind::Bow;
    if (Has(s, {"gun", "shot", "rifle", "bullet", "cannon", "shoot"})) return SoundKind::Gun;
    if (Has(s, {"sword", "melee", "hit", "punch", "slash", "blow", "attack", "club", "axe", "damage"}))
        return SoundKind::Melee;
    if (Has(s, {"place", "spawn", "deploy", "put", "drop"})) return SoundKind::Place;
    if (Has(s, {"click", "button", "ui", "tap", "select"})) return SoundKind::Click;
    return SoundKind::Other;
}

std::vector<float> SynthesizeClip(const std::string& name, int rate) {
    // The lower bound also keeps the delay line of the bow case from having zero length, which its
    // modulo could not take.
    rate = std::clamp(rate, 8000, 96000);
    const float fr = static_cast<float>(rate);
    Noise noise{HashName(name)};
    std::vector<float> out;
    auto sized = [&](float seconds) { out.assign(static_cast<size_t>(seconds * fr), 0.0f); };
    switch (ClassifyClip(name)) {
        case SoundKind::Place:
            sized(0.14f);
            for (size_t i = 0; i < out.size(); ++i) {
                float t = static_cast<float>(i) / fr;
                // The sweep is steeper than it looks: with f growing inside sin(f * t), the pitch
                // heard is 300 + 5000 * t, so it climbs from 300 Hz to 1000 Hz over the 0.14 s.
                float f = 300.0f + 2500.0f * t;
                out[i] = 0.5f * std::sin(kTwoPi * f * t) * std::exp(-18.0f * t);
            }
            break;
        case SoundKind::Melee:
            sized(0.18f);
            for (size_t i = 0; i < out.size(); ++i) {
                float t = static_cast<float>(i) / fr;
                out[i] = (0.5f * noise.Next() + 0.5f * std::sin(kTwoPi * 110.0f * t)) * std::exp(-25.0f * t);
            }
            break;
        case SoundKind::Bow: {
            // A plucked string: a noise burst through a short delay line.
            sized(0.35f);
            // The line length sets the pitch: at 22050 Hz it is 122 samples, which repeats about
            // 181 times a second.
            size_t period = static_cast<size_t>(fr / 180.0f);
            std::vector<float> line(period);
            for (float& v : line) v = noise.Next();
            for (size_t i = 0; i < out.size(); ++i) {
                size_t k = i % period;
                // Averaging neighbours wears the high frequencies down first and the factor 0.996
                // drains the rest, so the noise settles into a fading tone. The old value is
                // output before it is overwritten for the next round.
                float next = 0.5f * (line[k] + line[(k + 1) % period]) * 0.996f;
                out[i] = 0.6f * line[k];
                line[k] = next;
            }
            break;
        }
        case SoundKind::Gun:
            sized(0.3f);
            for (size_t i = 0; i < out.size(); ++i) {
                float t = static_cast<float>(i) / fr;
                // The crack fades much faster than the 70 Hz thump: after 0.1 s the noise is at
                // about 5% and the thump still at 30%.
                out[i] = 0.8f * noise.Next() * std::exp(-30.0f * t) +
                         0.4f * std::sin(kTwoPi * 70 * t) * std::exp(-12 * t);
            }
            break;
        case SoundKind::Explosion: {
            sized(1.1f);
            float low = 0;
            for (size_t i = 0; i < out.size(); ++i) {
                float t = static_cast<float>(i) / fr;
                // The weight is applied per sample, so the cutoff scales with the rate; at 22050
                // Hz it lies near 200 Hz.
                low += 0.06f * (noise.Next() - low);  // low-passed rumble
                out[i] = std::clamp(3.5f * low * std::exp(-3.5f * t), -1.0f, 1.0f);
            }
            break;
        }
        case SoundKind::Fire: {
            sized(0.9f);
            float low = 0;
            for (size_t i = 0; i < out.size(); ++i) {
                float t = static_cast<float>(i) / fr;
                // A larger weight than in the explosion lets more high frequencies through, for a
                // hiss instead of a rumble.
                low += 0.25f * (noise.Next() - low);
                float flicker = 0.6f + 0.4f * std::sin(kTwoPi * 9.0f * t);
                out[i] = 0.7f * low * flicker * std::min(1.0f, t * 20.0f) * std::exp(-1.5f * t);
            }
            break;
        }
        case SoundKind::Click:
            sized(0.05f);
            for (size_t i = 0; i < out.size(); ++i) {
                float t = static_cast<float>(i) / fr;
                out[i] = 0.4f * std::sin(kTwoPi * 1200.0f * t) * std::exp(-60.0f * t);
            }
            break;
        case SoundKind::Win: {
            const float notes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
            // Notes start 0.14 s apart but last 0.5 s, so all four sound together from 0.42 s to
            // 0.5 s, and the clip ends at 0.92 s.
            for (int k = 0; k < 4; ++k) Tone(out, rate, 0.14f * static_cast<float>(k), 0.5f, notes[k], 0.3f);
            break;
        }
        case SoundKind::Loss: {
            const float notes[] = {392.0f, 349.23f, 311.13f, 261.63f};
            for (int k = 0; k < 4; ++k) Tone(out, rate, 0.2f * static_cast<float>(k), 0.45f, notes[k], 0.3f);
            break;
        }
        case SoundKind::Music: {
            // Eight seconds of a soft four-chord pad that loops without a click.
            sized(8.0f);
            const float roots[] = {130.81f, 174.61f, 196.0f, 164.81f};
            for (size_t i = 0; i < out.size(); ++i) {
                float t = static_cast<float>(i) / fr;
                int chord = static_cast<int>(t / 2.0f) % 4;
                float local = std::fmod(t, 2.0f);
                // Each chord fades in and out over 0.25 s and is near zero at its borders. Both
                // the jump to the next root and the wrap from the end of the buffer to its start
                // therefore fall on silence.
                float env = std::min(1.0f, local * 4.0f) * std::min(1.0f, (2.0f - local) * 4.0f);
                float r = roots[chord];
                // The ratios 1, 1.25 and 1.5 make a major triad on each root.
                float v = std::sin(kTwoPi * r * t) + 0.6f * std::sin(kTwoPi * r * 1.25f * t) +
                          0.5f * std::sin(kTwoPi * r * 1.5f * t);
                out[i] = 0.08f * env * v;
            }
            break;
        }
        case SoundKind::Other:
            sized(0.1f);
            for (size_t i = 0; i < out.size(); ++i) {
                float t = static_cast<float>(i) / fr;
                out[i] = 0.3f * std::sin(kTwoPi * 660.0f * t) * std::exp(-30.0f * t);
            }
            break;
    }
    // Sums of layers may overshoot; scale down rather than clip.
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    // Quiet clips are left as they are; only peaks above 0.95 are brought down, keeping the
    // balance within the clip.
    if (peak > 0.95f)
        for (float& v : out) v *= 0.95f / peak;
    return out;
}

const std::vector<float>& Mixer::Clip(const std::string& name) {
    auto it = clips_.find(name);
    if (it != clips_.end()) return it->second;
    // Inserting into a std::map does not move existing entries, so sample pointers held by voices
    // stay valid. A container that relocates its values would break them.
    return clips_.emplace(name, SynthesizeClip(name, rate_)).first->second;
}

bool Mixer::Play(const AudioPlay& play) {
    // Checked before the clip is fetched, so a dropped play costs no synthesis. It is not
    // remembered for later either.
    if (play.paused || play.muted || paused_ || play.clip.empty()) return false;
    const std::vector<float>& samples = Clip(play.clip);
    if (samples.empty()) return false;
    float vol = std::clamp(play.volume * play.listenerVolume, 0.0f, 1.0f);
    if (play.loop) {
        // Looping sources restart rather than stack.
        StopSource(play.sourceId);
    }
    Voice v{&samples, 0, vol, play.priority, play.loop, play.sourceId};
    if (static_cast<int>(voices_.size()) < maxVoices_) {
        voices_.push_back(v);
        return true;
    }
    // Full: take the place of the least important voice (0 is the highest
    // priority), the oldest among equals, never of a more important one.
    auto worst = std::max_element(voices_.begin(), voices_.end(),
                                  [](const Voice& a, const Voice& b) { return a.priority < b.priority; });
    // An equal priority still gets in: with voices at 10, 128 and 128, a play at 64 or 128
    // replaces the first 128, while one at 200 is refused.
    if (worst->priority < play.priority) return false;
    *worst = v;
    return true;
}

void Mixer::StopSource(int sourceId) {
    std::erase_if(voices_, [&](const Voice& v) { return v.sourceId == sourceId; });
}

void Mixer::Mix(float* out, int n) {
    std::fill(out, out + n, 0.0f);
    // Positions do not move while paused, so voices resume where they stopped.
    if (paused_ || n <= 0) return;
    for (Voice& v : voices_) {
        const std::vector<float>& s = *v.samples;
        float g = v.volume * master_;
        for (int i = 0; i < n; ++i) {
            // The check comes before the read, so a loop can wrap several times within one buffer,
            // while a finished one-shot leaves the rest of it untouched. Play refuses empty clips,
            // so position 0 exists after a wrap.
            if (v.pos >= s.size()) {
                if (!v.loop) break;
                v.pos = 0;
            }
            out[i] += s[v.pos++] * g;
        }
    }
    std::erase_if(voices_, [](const Voice& v) { return !v.loop && v.pos >= v.samples->size(); });
    // Soft limit so many blows at once do not wrap around.
    for (int i = 0; i < n; ++i) out[i] = std::tanh(out[i]);
}

SdlAudioBackend::~SdlAudioBackend() {
    // The device is closed before the audio subsystem it belongs to is shut down.
    if (device_) SDL_CloseAudioDevice(device_);
    if (ownsAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioBackend::Open(std::string* error) {
    SDL_AudioSpec want{}, have{};
    want.freq = mixer_.rate();
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    std::string why;
    auto tryDriver = [&](const char* driver) -> bool {
        if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (driver && SDL_AudioInit(driver) != 0) {
            why += std::string(driver) + ": " + SDL_GetError() + "; ";
            return false;
        }
        if (!driver && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why += std::string("default: ") + SDL_GetError() + "; ";
            return false;
        }
        ownsAudio_ = true;
        // With no changes allowed, SDL converts to the hardware format itself, and the mixer can
        // go on producing mono floats at its own rate.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!device_) {
            why += std::string(driver ? driver : "default") + ": " + SDL_GetError() + "; ";
            if (driver)
                SDL_AudioQuit();
            else
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            ownsAudio_ = false;
            return false;
        }
        const char* name = SDL_GetCurrentAudioDriver();
        driver_ = name ? name : "unknown";
        return true;
    };
    if (!tryDriver(nullptr) && !tryDriver("dummy")) {
        if (error) *error = why;
        return false;
    }
    // SDL opens devices paused; without this call the queue would never drain.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioBackend::SetPaused(bool paused) {
    mixer_.SetPaused(paused);
    if (device_) {
        // Drops sound already mixed, which would otherwise play as a leftover on resume.
        if (paused) SDL_ClearQueuedAudio(device_);
        SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    }
}

void SdlAudioBackend::Pump() {
    if (!device_ || mixer_.paused()) return;
    // Keep about 80 ms queued: enough to ride out a slow frame, short enough
    // that a blow is heard with the hit.
    const Uint32 target = static_cast<Uint32>(mixer_.rate() * 0.08) * sizeof(float);
    // SDL reports bytes, hence the sizeof factors. At 22050 Hz the target is 1764 samples or 7056
    // bytes; with 2000 bytes left, 1264 samples are mixed.
    Uint32 queued = SDL_GetQueuedAudioSize(device_);
    if (queued >= target) return;
    int n = static_cast<int>((target - queued) / sizeof(float));
    buffer_.resize(static_cast<size_t>(n));
    mixer_.Mix(buffer_.data(), n);
    // SDL copies the data into its queue, so the buffer can be reused on the next call.
    SDL_QueueAudio(device_, buffer_.data(), static_cast<Uint32>(n * sizeof(float)));
}

}  // namespace engine
